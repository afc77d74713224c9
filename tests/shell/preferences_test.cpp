// The settings page over a monitor of fakes: the permission row, the login switch, the panel's
// text, and the one confirmation for wipe, merge and shorten with its cancel and confirm effects.

#include "shell/preferences.h"
#include "shell/stored_page.h"

#include "fixture.h"
#include "history/calendar.h"
#include "history/history.h"
#include "ui/texts.h"
#include "updates/updates.h"
#include "views.h"

#include <qt_support.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>

using namespace keyglide;
using namespace std::chrono_literals;

namespace {

class PreferencesTest : public test::MonitorTest {
public:
    ~PreferencesTest() override {
        m_page.reset();
        m_updates.reset();
    }
    Preferences& page() {
        m_page.reset();
        m_updates = std::make_unique<Updates>(m_settings.get(), m_fake.clock, false,
                                              QUrl(QStringLiteral("https://127.0.0.1:1")));
        m_page =
            std::make_unique<Preferences>(*m_monitor, *m_updates, *m_settings, [this] { ++m_shortened; });
        m_page->show();
        return *m_page;
    }
    void settle() { QCoreApplication::processEvents(); }
    QAbstractButton* button(const QString& key) { return test::named(*m_page, localized(key)); }
    // Answers the open confirmation with the button of `key`.
    void answer(const char* key) {
        ASSERT_NE(m_page->dialog(), nullptr);
        QAbstractButton* choice = test::named(*m_page->dialog(), localized(key));
        ASSERT_NE(choice, nullptr);
        choice->click();
        settle();
    }
    QComboBox& retention() { return *m_page->findChild<QComboBox*>(QStringLiteral("retention")); }
    void chooseRetention(int64_t days) {
        QComboBox& picker = retention();
        const int index = picker.findData(static_cast<qint64>(days));
        picker.setCurrentIndex(index);
        emit picker.activated(index);
    }
    // Rows of today and of 40 days ago, stored before the launch.
    void storeOldAndNewRows(const std::string& app = "") {
        history::History store;
        store.load();
        glide::Rows rows;
        const auto now = m_fake.clock.now();
        rows[history::bucketKey(now, app)] = glide::Stats(10, 50, 60, 20000);
        rows[history::bucketKey(now - 40 * 24h, app)] = glide::Stats(7, 30, 40, 20000);
        store.save(rows);
        store.drain();
    }

    std::unique_ptr<Updates> m_updates;
    std::unique_ptr<Preferences> m_page;
    int m_shortened = 0;
};

TEST(PreferencesRules, WhatAsksAndWhatAppliesAtOnce) {
    struct Row {
        const char* name;
        int64_t current, chosen;
        std::optional<Confirmation> ask;
    };
    const Row rows[] = {
        {"90 to 30 asks", 90, 30, Confirmation{"shorten", 30}},
        {"30 to 7 asks", 30, 7, Confirmation{"shorten", 7}},
        {"7 to 90 applies", 7, 90, std::nullopt},
        {"the same applies", 30, 30, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(retentionRequest(row.current, row.chosen), row.ask);
    }
    EXPECT_EQ(breakdownRequest(true), std::nullopt) << "the split on never asks";
    EXPECT_EQ(breakdownRequest(false), Confirmation{"merge"});
    const std::pair<int64_t, int> menus[] = {{0, 0}, {1, 1}, {2, 2}, {5, 1}, {-1, 1}};
    for (auto [menu, segment] : menus) EXPECT_EQ(menuSegment(menu), segment) << menu;
}

TEST_F(PreferencesTest, WipeAsksEveryTimeAndConfirmingErasesAndPauses) {
    markStarted();
    storeOldAndNewRows();
    Monitor& m = launch();
    ASSERT_EQ(m.rows().size(), 2u);
    Preferences& p = page();

    button("wipe")->click();
    ASSERT_EQ(p.pending(), Confirmation{"wipe"});
    EXPECT_EQ(p.dialog()->text(), localized("wipe")) << "the title names the action";
    EXPECT_EQ(p.dialog()->informativeText(), localized("wipeDetail"))
        << "and says the trainer's scores go too and counting pauses";
    answer("cancel");
    EXPECT_EQ(p.pending(), std::nullopt);
    EXPECT_EQ(m.rows().size(), 2u);
    EXPECT_FALSE(m.paused());

    button("wipe")->click();
    ASSERT_NE(p.dialog(), nullptr) << "asked again";
    answer("confirm");
    EXPECT_TRUE(m.rows().empty());
    EXPECT_TRUE(m.paused());
}

TEST_F(PreferencesTest, WhatIsStoredOpensOneWindowOfItsOwn) {
    markStarted();
    storeOldAndNewRows();
    launch();
    Preferences& p = page();
    button("storedOpen")->click();
    auto* stored = p.findChild<StoredPage*>();
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isWindow());
    EXPECT_TRUE(stored->isVisible());
    EXPECT_EQ(stored->windowTitle(), localized("stored"));
    EXPECT_EQ(stored->table()->rowCount(), 1) << "the newest day's row";
    button("storedOpen")->click();
    EXPECT_EQ(p.findChildren<StoredPage*>().size(), 1) << "the same window again";
}

TEST_F(PreferencesTest, TurningTheSplitOffAsksMergeWhileTurningItOnDoesNot) {
    markStarted();
    Settings().setValue(settings_keys::apps, true);
    storeOldAndNewRows("org.gnome.TextEditor");
    Monitor& m = launch();
    ASSERT_TRUE(m.breakdown());
    Preferences& p = page();
    auto* apps = qobject_cast<QCheckBox*>(button("apps"));
    ASSERT_NE(apps, nullptr);
    EXPECT_TRUE(apps->isChecked());

    apps->click();
    ASSERT_EQ(p.pending(), Confirmation{"merge"});
    EXPECT_EQ(p.dialog()->informativeText(), localized("mergeDetail").arg(m.retention()))
        << "the dialog names the days whose hours are merged";
    EXPECT_TRUE(apps->isChecked()) << "shows on until confirmed";
    answer("cancel");
    EXPECT_TRUE(m.breakdown());
    EXPECT_TRUE(apps->isChecked());
    EXPECT_TRUE(m.rows().begin()->first.ends_with("org.gnome.TextEditor")) << "rows untouched";

    apps->click();
    answer("confirm");
    EXPECT_FALSE(m.breakdown());
    EXPECT_FALSE(apps->isChecked());
    for (const auto& [key, row] : m.rows()) EXPECT_TRUE(key.ends_with("|")) << key;

    apps->click();
    EXPECT_EQ(p.pending(), std::nullopt) << "on at once";
    EXPECT_TRUE(m.breakdown());
    EXPECT_TRUE(m_settings->boolean(settings_keys::apps));
}

TEST_F(PreferencesTest, AShorterRetentionAsksAndConfirmingDropsTheOldRowsAndResetsTheDashboard) {
    markStarted();
    storeOldAndNewRows();
    Monitor& m = launch();
    ASSERT_EQ(m.retention(), 90);
    Preferences& p = page();

    chooseRetention(30);
    ASSERT_EQ(p.pending(), (Confirmation{"shorten", 30}));
    EXPECT_EQ(p.dialog()->informativeText(), localized("shortenDetail").arg(30).arg(90))
        << "the dialog names the days kept, before and after";
    answer("cancel");
    EXPECT_EQ(m.retention(), 90);
    EXPECT_EQ(retention().currentData().toLongLong(), 90) << "the picker shows the kept value";
    EXPECT_EQ(m.rows().size(), 2u);
    EXPECT_EQ(m_shortened, 0);

    chooseRetention(30);
    answer("confirm");
    EXPECT_EQ(m.retention(), 30);
    EXPECT_EQ(m_settings->integer(settings_keys::retain), 30);
    EXPECT_EQ(m.rows().size(), 1u) << "the row of 40 days ago goes";
    EXPECT_EQ(m_shortened, 1) << "the dashboard goes back to today, one day";

    m.setRetention(7);
    settle();
    chooseRetention(90);
    EXPECT_EQ(p.pending(), std::nullopt) << "longer applies at once";
    EXPECT_EQ(m.retention(), 90);
    EXPECT_EQ(m_settings->integer(settings_keys::retain), 90);
}

TEST_F(PreferencesTest, EscapeCancelsTheConfirmation) {
    markStarted();
    Monitor& m = launch();
    Preferences& p = page();
    button("wipe")->click();
    ASSERT_NE(p.dialog(), nullptr);
    QTest::keyClick(p.dialog(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(p.dialog(), nullptr);
    EXPECT_FALSE(m.paused());
}

TEST_F(PreferencesTest, SampleDataDisablesTheBlockButNotTheLanguage) {
    Monitor& m = launch(true);
    m.setDemo(true);
    Preferences& p = page();
    settle();
    auto* block = p.findChild<QWidget*>(QStringLiteral("settingsBlock"));
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->isEnabled());
    for (QAbstractButton* control : block->findChildren<QAbstractButton*>())
        EXPECT_FALSE(control->isEnabled()) << control->accessibleName().toStdString();
    auto* language = test::named<LanguageChoice>(p, QStringLiteral("🌐"));
    ASSERT_NE(language, nullptr);
    EXPECT_TRUE(language->isEnabled());
    m.setDemo(false);
    settle();
    EXPECT_TRUE(block->isEnabled());
}

TEST_F(PreferencesTest, ThePermissionRowAndTheAccessLineFollowTheMonitor) {
    markStarted();
    m_fake.permission.setPermitted(false);
    m_fake.permission.setGrantOnRequest(true);
    Monitor& m = launch();
    Preferences& p = page();
    auto* access = p.findChild<QLabel*>(QStringLiteral("access"));
    EXPECT_TRUE(access->isVisibleTo(&p));
    QAbstractButton* enable = button("enable");
    ASSERT_NE(enable, nullptr);
    enable->click();
    settle();
    ASSERT_TRUE(m.authorized());
    EXPECT_EQ(button("enable"), nullptr);
    EXPECT_FALSE(access->isVisibleTo(&p));
    EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("status"))->text(), localized(m.status()));
}

TEST_F(PreferencesTest, TheLoginSwitchAndItsSettingsButtonWhenTheChangeDidNotTakeEffect) {
    markStarted();
    Monitor& m = launch();
    Preferences& p = page();
    auto* login = qobject_cast<QCheckBox*>(button("login"));
    ASSERT_NE(login, nullptr);
    login->click();
    EXPECT_TRUE(m.login());
    EXPECT_TRUE(login->isChecked());
    EXPECT_FALSE(p.findChild<QAbstractButton*>(QStringLiteral("loginSettings"))->isVisibleTo(&p));

    m_fake.login.setBehaviour(FakeLoginItem::Behaviour::fails);
    login->click();
    settle();
    EXPECT_TRUE(m.loginError());
    EXPECT_TRUE(login->isChecked()) << "shows the monitor's value";
    QAbstractButton* settings = p.findChild<QAbstractButton*>(QStringLiteral("loginSettings"));
    ASSERT_TRUE(settings->isVisibleTo(&p));
    settings->click();
    EXPECT_EQ(m_fake.login.settingsOpened(), 1);
}

TEST_F(PreferencesTest, ThePanelTextPickerWritesTheMenuSetting) {
    markStarted();
    launch();
    Preferences& p = page();
    const QString menu = localized("menu") + QStringLiteral(": ");
    EXPECT_TRUE(test::named(p, menu + "WPM")->isChecked());
    test::named(p, menu + localized("icon"))->click();
    EXPECT_EQ(m_settings->integer(settings_keys::menu), 2);
    m_settings->setValue(settings_keys::menu, qint64(7)); // written elsewhere
    EXPECT_TRUE(test::named(p, menu + localized("wordTest"))->isChecked());
}

} // namespace
