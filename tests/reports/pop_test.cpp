// The popover over a monitor of fakes: the page each button opens, quitting, pausing, and the
// figures of today.
#include "reports/pop.h"

#include "fixture.h"
#include "history/device_file.h"
#include "history/history.h"
#include "monitor/device_sync.h"
#include "platform/settings_keys.h"
#include "ui/format.h"
#include "ui/texts.h"
#include "views.h"

#include <qt_support.h>

#include <QLabel>

#include <QSignalSpy>
#include <limits>

using namespace keyglide;

namespace {

class PopTest : public test::MonitorTest {
public:
    // The popover as the shell makes it, over the monitor's clock.
    Pop& pop() {
        m_pop = std::make_unique<Pop>(*m_monitor, m_fake.clock);
        return *m_pop;
    }
    // Lets the monitor's once-per-turn notification reach the views.
    void settle() { QCoreApplication::processEvents(); }
    QString shown(const QString& name) {
        for (QLabel* label : m_pop->findChildren<QLabel*>())
            if (label->accessibleName().startsWith(name + " ")) return label->text();
        return "(none)";
    }

    ~PopTest() override { m_pop.reset(); }
    std::unique_ptr<Pop> m_pop;
};

} // namespace

TEST_F(PopTest, TheOpenButtonReadsSetupAndOpensThePageForTheState) {
    struct Row {
        const char* name;
        bool started;
        bool permitted;
        const char* label;
        DashboardPage page;
    };
    const Row rows[] = {
        {"before setup", false, true, "setup", DashboardPage::overview},
        {"before setup, no permission yet", false, false, "setup", DashboardPage::overview},
        {"after setup", true, true, "overview", DashboardPage::overview},
        {"after setup, permission withdrawn", true, false, "setup", DashboardPage::settings},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Settings().setValue(settings_keys::started, row.started);
        m_fake.permission.setPermitted(row.permitted);
        Monitor& m = launch();
        m.setPage(DashboardPage::trainer);
        Pop& p = pop();
        QSignalSpy opened(&p, &Pop::openMain);
        QAbstractButton* open = test::named(p, localized(row.label));
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->text(), localized(row.label));
        open->click();
        EXPECT_EQ(m.page(), row.page);
        EXPECT_EQ(opened.count(), 1);
    }
}

TEST_F(PopTest, GearOpensTheSettingsAndPowerAsksToQuit) {
    markStarted();
    Monitor& m = launch();
    Pop& p = pop();
    QSignalSpy opened(&p, &Pop::openMain);
    QSignalSpy quit(&p, &Pop::quitRequested);

    QAbstractButton* gear = test::named(p, localized("settings"));
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->toolTip(), localized("settings"));
    gear->click();
    EXPECT_EQ(m.page(), DashboardPage::settings);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(quit.count(), 0);

    m.setPage(DashboardPage::activity);
    QAbstractButton* power = test::named(p, localized("quit"));
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->toolTip(), localized("quit"));
    power->click();
    EXPECT_EQ(quit.count(), 1);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(m.page(), DashboardPage::activity);
}

TEST_F(PopTest, PauseAndResumeFromThePopover) {
    markStarted();
    Monitor& m = launch();
    Pop& p = pop();
    ASSERT_EQ(test::named<QLabel>(p, localized("paused")), nullptr);

    QAbstractButton* pause = test::named(p, localized("pause"));
    ASSERT_NE(pause, nullptr);
    pause->click();
    EXPECT_TRUE(m.paused());
    settle();
    EXPECT_NE(test::named<QLabel>(p, localized("paused")), nullptr);
    EXPECT_EQ(test::named(p, localized("pause")), nullptr);

    QAbstractButton* resume = test::named(p, localized("resume"));
    ASSERT_NE(resume, nullptr);
    resume->click();
    EXPECT_FALSE(m.paused());
    settle();
    EXPECT_EQ(test::named<QLabel>(p, localized("paused")), nullptr);
}

TEST_F(PopTest, NoControlsBeforeSetup) {
    launch();
    Pop& p = pop();
    for (const char* key : {"pause", "resume", "retry"})
        EXPECT_EQ(test::named(p, localized(key)), nullptr) << key;
}

TEST_F(PopTest, TodaysFiguresFollowTheTyping) {
    markStarted();
    Monitor& m = launch();
    pop();
    EXPECT_EQ(shown(localized("active")), activeText(0));
    EXPECT_EQ(shown("WPM"), "—");

    // About nine seconds of typing: minutes, but no speeds yet.
    type("the quick brown fox jumps over the lazy dog again and again until it is tired now ");
    m.refresh();
    settle();
    const glide::Stats today = test::sumOf(m.rows(), history::dayKey(m_fake.clock.now()));
    ASSERT_GT(today.ms, 0);
    ASSERT_LT(today.ms, 10000);
    EXPECT_EQ(shown(localized("active")), activeText(today.ms));
    EXPECT_NE(shown(localized("active")), activeText(0));
    EXPECT_EQ(shown(localized("actual")), "—");
    EXPECT_EQ(shown("WPM"), "—");
    EXPECT_EQ(shown(localized("today") + " · " + localized("words")), groupedText(today.words));

    type("and then it sleeps for a while under the old tree ");
    m.refresh();
    settle();
    const glide::Stats later = test::sumOf(m.rows(), history::dayKey(m_fake.clock.now()));
    ASSERT_GE(later.ms, 10000);
    EXPECT_EQ(shown("WPM"), speedText(later.rate(later.chars * 12, 10000)));
    EXPECT_EQ(shown(localized("actual")), speedText(later.rate(later.words * 60, 10000)));
    EXPECT_EQ(shown(localized("today") + " · " + localized("words")), groupedText(later.words));
}

// Counts no person types, as a damaged or edited file may hold: the speeds stop at the largest
// figure instead of turning negative.
TEST_F(PopTest, TodaysSpeedsOfCountsAtTheLimitAreNotNegative) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    {
        history::History store;
        store.load();
        store.save({{history::bucketKey(history::atHour(m_fake.clock.now(), 9), ""),
                     glide::Stats(max / 60 + 1, max / 12 + 1, 1, 60000)}});
    }
    markStarted();
    launch();
    pop();
    settle();
    for (const QString& name : {QString("WPM"), localized("actual")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(shown(name).startsWith('-')) << shown(name).toStdString();
        EXPECT_NE(shown(name), "(none)");
    }
}

TEST_F(PopTest, YesterdaysRowsAreNotToday) {
    markStarted();
    m_fake.clock.setWall(test::local(2024, 3, 5, 23, 59, 50));
    Monitor& m = launch();
    Pop& p = pop();
    type("late words ");
    m.refresh();
    settle();
    const QString caption = localized("today") + " · " + localized("words");
    EXPECT_EQ(shown(caption), "2");

    // The rows have not changed, but the day has.
    m_fake.clock.advance(60'000);
    p.refresh();
    EXPECT_EQ(shown(caption), "0");
}

// The popover shows this computer, and all of them while the dashboard shows all computers.
TEST_F(PopTest, TodayIsAllComputersOnlyWhileTheDashboardShowsThem) {
    testsupport::TempDir folder;
    history::DeviceFile laptop;
    laptop.device = "a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d";
    laptop.name = "Laptop";
    laptop.rows[history::bucketKey(m_fake.clock.now(), "")] = glide::Stats(40, 200, 240, 60000);
    history::writeDevice(folder.path(), laptop);
    markStarted();
    {
        Settings settings;
        settings.setValue(settings_keys::syncOn, true);
        settings.setValue(settings_keys::syncFolder, QString::fromStdString(folder.path()));
    }
    Monitor& m = launch();
    ASSERT_TRUE(testsupport::waitFor([&] { return m.devices()->devices() == 1; }));
    Pop& p = pop();
    type("late words ");
    m.refresh();
    settle();
    const QString caption = localized("today") + " · " + localized("words");
    EXPECT_EQ(shown(caption), "2");
    m.devices()->setAll(true);
    settle();
    p.refresh();
    EXPECT_EQ(shown(caption), "42");
}
