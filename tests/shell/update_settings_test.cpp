#include "shell/update_settings.h"

#include "manifest_server.h"
#include "ui/texts.h"
#include "updates/updates.h"

#include "platform/settings.h"
#include "platform/system.h"

#include <qt_support.h>
#include <support.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

namespace keyglide {
namespace {

using glide::Release;
using testsupport::manifest;

const int64_t installed = Updates::installedBuild().value();

// Takes the URLs the view asks the desktop to open.
class Browser : public QObject {
    Q_OBJECT
public:
    Browser() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class Languages : public testing::Test {
protected:
    ~Languages() override { setSystemLanguagesForTesting(std::nullopt); }
};

TEST_F(Languages, TheRowUnderTheSwitchShowsTheLinkTheOutcomeOrNothing) {
    const Release release{"1.4.2", 42};
    struct Row {
        const char* name;
        std::optional<Release> latest;
        QString status;
        UpdateMessage message;
    };
    const Row rows[] = {
        {"newer release", release, "", UpdateMessage::link},
        {"newer release, then a failed check", release, "checkFailed", UpdateMessage::link},
        {"up to date", std::nullopt, "currentVersion", UpdateMessage::status},
        {"failed", std::nullopt, "checkFailed", UpdateMessage::status},
        {"nothing known", std::nullopt, "", UpdateMessage::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(updateMessage(row.latest, row.status), row.message);
    }

    setSystemLanguagesForTesting(QStringList{"en-US"});
    EXPECT_EQ(downloadText(release), "Get version 1.4.2");
    setSystemLanguagesForTesting(QStringList{"de-DE"});
    EXPECT_EQ(downloadText(release), "Neue Version 1.4.2");
    EXPECT_EQ(installedText(), "Keyglide " + Updates::installedVersion());
}

class UpdateSettingsTest : public testing::Test {
protected:
    UpdateSettingsTest() {
        m_updates.setExtraCaCertificates(testsupport::testCertificates().trusted());
        m_view.show();
    }
    // Clicks "check now" and waits for the check it starts to end.
    void checkNow() {
        ASSERT_TRUE(m_view.checkNow()->isEnabled());
        m_view.checkNow()->click();
        ASSERT_TRUE(testsupport::waitFor([&] { return m_updates.checking(); }));
        ASSERT_TRUE(testsupport::waitFor([&] { return !m_updates.checking(); }));
    }

    testsupport::TempDir m_home;
    Settings m_settings{QString::fromStdString(m_home.file("Keyglide.conf"))};
    testsupport::ManifestServer m_server;
    const SystemClock m_clock;
    Updates m_updates{&m_settings, m_clock, false, m_server.base("site")};
    UpdateSettings m_view{m_updates, &m_settings};
};

TEST_F(UpdateSettingsTest, FollowsTheChecksItStarts) {
    EXPECT_TRUE(m_view.link()->isHidden());
    EXPECT_TRUE(m_view.status()->isHidden());
    EXPECT_TRUE(m_view.busy()->isHidden());
    EXPECT_EQ(m_view.checkNow()->text(), localized("checkNow"));

    QJsonObject held{{"status", 200}, {"body", manifest("1.2.3", installed + 1)}, {"gate", "go"}};
    m_server.serve("site", held);
    m_view.checkNow()->click();
    EXPECT_FALSE(m_updates.checking()) << "the check starts from the event loop, not inside the click";
    ASSERT_TRUE(m_server.waitForLog("received", "site", 1));
    EXPECT_FALSE(m_view.busy()->isHidden());
    EXPECT_FALSE(m_view.checkNow()->isEnabled());
    m_server.open("go");
    ASSERT_TRUE(testsupport::waitFor([&] { return !m_updates.checking(); }));

    EXPECT_TRUE(m_view.busy()->isHidden());
    EXPECT_TRUE(m_view.checkNow()->isEnabled());
    ASSERT_FALSE(m_view.link()->isHidden());
    EXPECT_TRUE(m_view.status()->isHidden());
    EXPECT_EQ(m_view.link()->accessibleName(), downloadText(Release{"1.2.3", installed + 1}));
    EXPECT_TRUE(m_view.link()->text().contains(downloadText(Release{"1.2.3", installed + 1})));

    Browser browser;
    emit m_view.link()->linkActivated(m_view.link()->text());
    EXPECT_EQ(browser.opened, QList<QUrl>{m_updates.downloadUrl()});

    m_server.serve("site", {{"status", 200}, {"body", manifest("1.2.3", installed)}});
    checkNow();
    EXPECT_TRUE(m_view.link()->isHidden());
    ASSERT_FALSE(m_view.status()->isHidden());
    EXPECT_EQ(m_view.status()->text(), localized("currentVersion"));

    m_server.serve("site", {{"status", 404}});
    checkNow();
    EXPECT_EQ(m_view.status()->text(), localized("checkFailed") + " " + localized("checkAgain"))
        << "a failed check says what to do next";
}

TEST_F(UpdateSettingsTest, TheSwitchIsTheDailySetting) {
    QCheckBox* automatic = m_view.automatic();
    EXPECT_FALSE(automatic->isChecked());
    EXPECT_EQ(automatic->text(), localized("dailyUpdates"));

    automatic->click();
    EXPECT_EQ(m_settings.value(settings_keys::dailyUpdates), QVariant(true));
    m_settings.setValue(settings_keys::dailyUpdates, false);
    EXPECT_FALSE(automatic->isChecked());
    m_settings.setValue(settings_keys::dailyUpdates, true);
    EXPECT_TRUE(automatic->isChecked());
    // Turning the switch on starts no check by itself; the shell's timer does.
    EXPECT_FALSE(m_updates.checking());
}

TEST_F(UpdateSettingsTest, EveryControlHasAnAccessibleName) {
    m_server.serve("site", {{"status", 200}, {"body", manifest("1.2.3", installed + 1)}});
    checkNow();
    for (QWidget* widget : std::initializer_list<QWidget*>{m_view.automatic(), m_view.link(), m_view.busy(),
                                                           m_view.checkNow()}) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_FALSE(widget->accessibleName().isEmpty());
    }
}

} // namespace
} // namespace keyglide

#include "update_settings_test.moc"
