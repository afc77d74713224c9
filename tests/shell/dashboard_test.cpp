// The dashboard over a monitor of fakes: the welcome flow until setup is done, the panes after,
// sample data's way back, and the try-out that ends with the welcome flow.

#include "shell/dashboard.h"

#include "fixture.h"
#include "history/device_file.h"
#include "monitor/device_sync.h"
#include "platform/settings_keys.h"
#include "reports/controls.h"
#include "reports/report.h"
#include "shell/day_header.h"
#include "shell/device_scope.h"
#include "shell/preferences.h"
#include "shell/welcome.h"
#include "ui/texts.h"
#include "updates/updates.h"
#include "views.h"

#include <qt_support.h>

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using namespace keyglide;

namespace {

class DashboardTest : public test::MonitorTest {
public:
    ~DashboardTest() override {
        m_dashboard.reset();
        m_updates.reset();
    }
    Dashboard& dashboard() {
        m_dashboard.reset();
        m_updates = std::make_unique<Updates>(m_settings.get(), m_fake.clock, false,
                                              QUrl(QStringLiteral("https://127.0.0.1:1")));
        m_dashboard = std::make_unique<Dashboard>(*m_monitor, *m_updates, *m_settings, m_fake.clock);
        return *m_dashboard;
    }
    void settle() { QCoreApplication::processEvents(); }

    std::unique_ptr<Updates> m_updates;
    std::unique_ptr<Dashboard> m_dashboard;
};

TEST(DashboardRules, WelcomeBannerAndTheSidebarsBottom) {
    EXPECT_TRUE(welcomeShown(false, false));
    EXPECT_FALSE(welcomeShown(true, false));
    EXPECT_FALSE(welcomeShown(false, true)) << "sample data shows the panes before setup";

    struct Banner {
        const char* name;
        std::optional<glide::Release> latest;
        int64_t dismissed;
        bool shown;
    };
    const Banner banners[] = {
        {"nothing newer", std::nullopt, 0, false},
        {"build 57, never closed", glide::Release{"2.0", 57}, 0, true},
        {"build 57, closed", glide::Release{"2.0", 57}, 57, false},
        {"build 58 after 57 was closed", glide::Release{"2.1", 58}, 57, true},
    };
    for (const Banner& row : banners) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bannerShown(row.latest, row.dismissed), row.shown);
    }

    struct Bottom {
        const char* name;
        bool demo;
        DashboardPage page;
        SidebarBottom bottom;
    };
    const Bottom bottoms[] = {
        {"counting", false, DashboardPage::overview, {false, false, true}},
        {"counting, on the trainer", false, DashboardPage::trainer, {false, false, true}},
        {"sample data", true, DashboardPage::overview, {true, true, false}},
        {"sample data on the trainer: back only", true, DashboardPage::trainer, {false, true, false}},
        {"sample data in the settings", true, DashboardPage::settings, {true, true, false}},
    };
    for (const Bottom& row : bottoms) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sidebarBottom(row.demo, row.page), row.bottom);
    }

    EXPECT_EQ(pageKind(DashboardPage::overview), PageKind::report);
    EXPECT_EQ(pageKind(DashboardPage::activity), PageKind::report);
    EXPECT_EQ(pageKind(DashboardPage::trainer), PageKind::trainer);
    EXPECT_EQ(pageKind(DashboardPage::settings), PageKind::settings);
    EXPECT_EQ(pageKind(static_cast<DashboardPage>(17)), PageKind::report) << "any other value";
    for (const PageEntry& entry : pageEntries()) {
        SCOPED_TRACE(entry.title);
        EXPECT_EQ(shownPage(entry.page), entry.page) << "every entry shows its own page";
    }
}

TEST_F(DashboardTest, OnlyTheWelcomeUntilSetupFinishesThenThePanes) {
    Monitor& m = launch();
    Dashboard& d = dashboard();
    ASSERT_NE(d.welcome(), nullptr);
    EXPECT_EQ(d.sidebar(), nullptr) << "nothing else beside it";

    test::named(*d.welcome(), localized("enable"))->click();
    settle();
    ASSERT_TRUE(m.testing());
    test::named(*d.welcome(), localized("start"))->click();
    settle();
    EXPECT_EQ(d.welcome(), nullptr);
    ASSERT_NE(d.sidebar(), nullptr);
    EXPECT_FALSE(m.testing());
    EXPECT_TRUE(m.started());

    QLabel* status = d.sidebar()->findChild<QLabel*>(QStringLiteral("status"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(), localized(m.status()));
    auto* controls = d.sidebar()->findChild<Controls*>();
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(controls->form(), ControlsForm::pause);
}

TEST_F(DashboardTest, TheEntriesSetTheMonitorsPageAndShowItSelected) {
    markStarted();
    Monitor& m = launch();
    m.setPage(DashboardPage::trainer);
    Dashboard& d = dashboard();
    settle();
    const QList<SidebarEntry*>& entries = d.sidebar()->entries();
    ASSERT_EQ(entries.size(), pageEntries().size());
    for (SidebarEntry* entry : entries) {
        SCOPED_TRACE(entry->objectName().toStdString());
        entry->click();
        settle();
        EXPECT_EQ(m.page(), entry->page());
        for (SidebarEntry* other : entries) EXPECT_EQ(other->isChecked(), other == entry);
        EXPECT_EQ(entry->accessibleName(), localized(entry->objectName()));
    }
}

TEST_F(DashboardTest, SampleDataShowsThePanesAndBackReturnsToTheWelcome) {
    Monitor& m = launch(true);
    Dashboard& d = dashboard();
    ASSERT_NE(d.welcome(), nullptr);
    test::named(*d.welcome(), localized("explore"))->click();
    settle();
    ASSERT_NE(d.sidebar(), nullptr);
    auto* caption = d.sidebar()->findChild<QLabel*>(QStringLiteral("sample"));
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisibleTo(d.sidebar()));
    EXPECT_EQ(d.sidebar()->findChild<QLabel*>(QStringLiteral("status"))->isVisibleTo(d.sidebar()), false);

    m.setPage(DashboardPage::settings);
    settle();
    test::named(*d.sidebar(), localized("back"))->click();
    settle();
    EXPECT_FALSE(m.demo());
    EXPECT_EQ(m.page(), DashboardPage::overview);
    ASSERT_NE(d.welcome(), nullptr) << "setup is still unfinished";
    EXPECT_EQ(d.welcome()->shown(), WelcomePage::intro);
}

TEST_F(DashboardTest, ClosingTheWindowEndsTheTryOutAChangeOfLanguageKeepsIt) {
    Monitor& m = launch();
    QMainWindow window;
    auto* d = new Dashboard(*m_monitor,
                            *(m_updates = std::make_unique<Updates>(m_settings.get(), m_fake.clock, false,
                                                                    QUrl("https://127.0.0.1:1"))),
                            *m_settings, m_fake.clock);
    window.setCentralWidget(d);
    window.show();
    test::named(*d->welcome(), localized("enable"))->click();
    ASSERT_TRUE(m.testing());
    window.hide();
    EXPECT_TRUE(testsupport::waitFor([&] { return !m.testing(); })) << "closing the window ends the try-out";

    window.show();
    test::named(*d->welcome(), localized("enable"))->click();
    ASSERT_TRUE(m.testing());
    // A new content, as a change of language makes: the try-out goes on in the new welcome.
    auto* rebuilt = new Dashboard(m, *m_updates, *m_settings, m_fake.clock);
    window.setCentralWidget(rebuilt);
    ASSERT_TRUE(testsupport::waitFor([&] { return rebuilt->isVisible(); }));
    for (int turn = 0; turn < 3; ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(m.testing()) << "a change of language keeps the try-out";
    EXPECT_FALSE(test::named(*rebuilt->welcome(), localized("enable"))) << "no Allow button again";
    EXPECT_TRUE(test::named(*rebuilt->welcome(), localized("start"))) << "the try-out row is shown";
    window.setCentralWidget(new QWidget); // content without a welcome
    EXPECT_TRUE(testsupport::waitFor([&] { return !m.testing(); }));
}

TEST_F(DashboardTest, TheReportIsMadeAnewForOtherDaysButNotForItsOtherPage) {
    markStarted();
    Monitor& m = launch();
    Dashboard& d = dashboard();
    settle();
    ASSERT_NE(d.header(), nullptr);
    QWidget* first = d.page();
    m.setPage(DashboardPage::activity);
    settle();
    EXPECT_EQ(d.page(), first) << "the activity page is the same report";
    EXPECT_FALSE(d.header()->next()->isEnabled()) << "today";
    d.header()->previous()->click();
    settle();
    EXPECT_NE(d.page(), first);
    EXPECT_EQ(history::dayKey(d.date()), history::dayKey(history::addDays(m_fake.clock.now(), -1)));
    EXPECT_EQ(d.span(), 1);
    ASSERT_NE(d.header(), nullptr);
    EXPECT_TRUE(d.header()->next()->isEnabled());
    EXPECT_EQ(d.header()->spanMenu()->text(), spanLabel(d.date(), 1, d.now()));
}

// With combining on, the header's switch shows all computers: the overview's total and the
// activity page's applications add the laptop's rows; off, the switch is gone.
TEST_F(DashboardTest, TheHeadersSwitchSumsAllComputersOnBothReportPages) {
    testsupport::TempDir folder;
    history::DeviceFile laptop;
    laptop.device = "a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d";
    laptop.name = "Laptop";
    laptop.rows[history::bucketKey(m_fake.clock.now(), m_app)] = glide::Stats(40, 200, 240, 60000);
    history::writeDevice(folder.path(), laptop);
    markStarted();
    {
        Settings settings;
        settings.setValue(settings_keys::apps, true);
        settings.setValue(settings_keys::syncOn, true);
        settings.setValue(settings_keys::syncFolder, QString::fromStdString(folder.path()));
    }
    Monitor& m = launch();
    type("one two ");
    m.settle(false);
    ASSERT_TRUE(testsupport::waitFor([&] { return m.devices()->devices() == 1; }));
    Dashboard& d = dashboard();
    settle();
    auto* scope = d.header()->findChild<DeviceScope*>();
    ASSERT_NE(scope, nullptr);
    EXPECT_TRUE(scope->isVisibleTo(&d));
    auto report = [&] { return d.page()->findChild<Report*>(); };
    EXPECT_EQ(report()->data().total().words, 2);

    scope->button(1)->click();
    settle();
    EXPECT_TRUE(m.devices()->all());
    EXPECT_EQ(report()->data().total().words, 42);
    m.setPage(DashboardPage::activity);
    settle();
    ASSERT_EQ(report()->data().apps().size(), 1);
    const QString line = report()->data().apps()[0].value;
    EXPECT_TRUE(line.startsWith(QStringLiteral("42 ")) && line.contains(QStringLiteral(" 248 ")))
        << line.toStdString();
    EXPECT_TRUE(
        report()->data().snapshot()->title.startsWith(localized(QStringLiteral("allComputers")) + u' '));

    m.devices()->setEnabled(false);
    settle();
    EXPECT_FALSE(scope->isVisibleTo(&d));
    EXPECT_EQ(report()->data().total().words, 2);
}

TEST_F(DashboardTest, AShortenedRetentionPutsTheDashboardBackToTodayAndOneDay) {
    markStarted();
    Monitor& m = launch();
    m.setPage(DashboardPage::settings);
    Dashboard& d = dashboard();
    settle();
    const auto now = m_fake.clock.now();
    d.setRange(now - std::chrono::hours(24 * 3), 7);
    auto* page = d.findChild<Preferences*>();
    ASSERT_NE(page, nullptr);
    auto* picker = page->findChild<QComboBox*>(QStringLiteral("retention"));
    const int index = picker->findData(qint64(30));
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    ASSERT_NE(page->dialog(), nullptr);
    test::named(*page->dialog(), localized("confirm"))->click();
    EXPECT_EQ(m.retention(), 30);
    EXPECT_EQ(d.span(), 1);
    EXPECT_EQ(history::dayKey(d.date()), history::dayKey(now));
}

} // namespace
