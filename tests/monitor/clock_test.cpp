#include "fixture.h"

#include "history/calendar.h"
#include "history/history.h"

#include <QCoreApplication>

namespace keyglide::test {
namespace {

class ClockTest : public MonitorTest {
public:
    void at(Time wall) { m_fake.clock.setWall(wall); }
    void startAt(Time wall) {
        at(wall);
        markStarted();
        launch();
    }
    // The one-second timer, fired by hand.
    void seconds(int n) {
        for (int i = 0; i < n; ++i) {
            m_fake.clock.advance(1000);
            m_monitor->refresh();
        }
    }
    glide::Stats row(const std::string& prefix) { return sumOf(m_monitor->counterRows(), prefix); }
};

TEST_F(ClockTest, AWordAcrossTheHourTopGoesToTheRowOfItsLastLetter) {
    startAt(local(2024, 3, 5, 14, 59, 59) + 500ms);
    type("hel", 100); // 59.6 to 59.8
    m_fake.clock.advance(600);
    type("lo ", 100); // 00.5 to 00.7
    seconds(6);
    const glide::Stats old = row("2024-03-05|14|3600|");
    const glide::Stats next = row("2024-03-05|15|3600|");
    EXPECT_EQ(old.chars, 3);
    EXPECT_EQ(old.words, 0);
    // Active from the first press to the boundary: 59.6 to 00.0.
    EXPECT_EQ(old.ms, 400);
    EXPECT_EQ(next.chars, 3);
    EXPECT_EQ(next.words, 1);
    // The rest of the run, 00.0 to one second after the last press.
    EXPECT_EQ(next.ms, 1700);
    EXPECT_EQ(m_monitor->counterRows().size(), 2u);
}

TEST_F(ClockTest, MidnightWithTheSameApplicationStopsTheRunCountingThePendingWord) {
    markStarted();
    // A row at the edge of the 90 days: kept on the 5th, outside them from the 6th.
    launch();
    m_monitor->quit();
    m_monitor.reset();
    sql("INSERT INTO hours VALUES ('2023-12-07|10|3600|1701939600|',1,'" +
        glide::Stats(1, 5, 6, 900).toJSON() + "')");
    startAt(local(2024, 3, 5, 23, 59, 59));
    EXPECT_EQ(m_monitor->rows().count("2023-12-07|10|3600|1701939600|"), 1u);
    type("ab", 100);
    m_monitor->history()->drain();
    // A view's snapshot from before midnight stays as it was.
    const std::shared_ptr<const glide::Rows> before = m_monitor->sharedRows();
    m_fake.clock.advance(1000); // past midnight, no key in between
    m_monitor->refresh();
    EXPECT_EQ(row("2024-03-05|23|").words, 1) << "the pending word counts at the boundary";
    EXPECT_EQ(m_monitor->rows().count("2023-12-07|10|3600|1701939600|"), 0u) << "retention applied";
    EXPECT_EQ(m_monitor->counterRows().count("2023-12-07|10|3600|1701939600|"), 0u);
    EXPECT_EQ(m_monitor->rows(), m_monitor->counterRows());
    EXPECT_EQ(before->count("2023-12-07|10|3600|1701939600|"), 1u);
    type("cd ", 100);
    EXPECT_EQ(row("2024-03-06|0|3600|").words, 1);
    EXPECT_EQ(row("2024-03-06|0|3600|").chars, 3);
    EXPECT_EQ(stored().count("2023-12-07|10|3600|1701939600|"), 0u);
}

TEST_F(ClockTest, AClockJumpDropsThePendingWordAndStartsAFreshRow) {
    startAt(local(2024, 3, 5, 14, 30, 0));
    type("ab", 100);
    m_fake.clock.jumpWall(2 * 3600 * 1000);
    type("c ", 100);
    EXPECT_EQ(row("2024-03-05|14|").words, 0);
    EXPECT_EQ(row("2024-03-05|16|3600|").words, 1);
    EXPECT_EQ(row("").words, 1);
}

TEST_F(ClockTest, SmallDriftIsNoJump) {
    startAt(local(2024, 3, 5, 14, 30, 0));
    type("ab", 100);
    m_fake.clock.jumpWall(1500);
    type("c ", 100);
    EXPECT_EQ(row("").words, 1) << "one word 'abc'";
}

TEST_F(ClockTest, AZoneChangeDropsThePendingWordAndKeysTheNextRowWithTheNewOffset) {
    startAt(local(2024, 3, 5, 14, 30, 0));
    type("ab", 100);
    testsupport::ScopedEnv india("TZ", "Asia/Kolkata");
    seconds(1); // the next step of the clock sees the new zone
    type("c ", 100);
    EXPECT_EQ(row("2024-03-05|14|3600|").words, 0);
    EXPECT_EQ(row("2024-03-05|19|19800|").words, 1);
}

TEST_F(ClockTest, AnHourShortenedByAHalfHourChangeEndsOnTime) {
    // Lord Howe's clocks go from 02:00 to 02:30 on 2024-10-06: hour 2 lasts half an hour.
    testsupport::ScopedEnv lordHowe("TZ", "Australia/Lord_Howe");
    startAt(Time(std::chrono::seconds(1728143999)) + 500ms); // 02:59:59.5
    type("ab", 100);
    m_fake.clock.advance(500);
    type("c ", 100); // 03:00:00.2 on
    EXPECT_EQ(row("2024-10-06|2|39600|1728142200|").chars, 2);
    EXPECT_EQ(row("2024-10-06|3|39600|1728144000|").chars, 2);
    EXPECT_EQ(row("2024-10-06|3|39600|1728144000|").words, 1);
}

// The zone as the system reports it, with a count of the reads.
class CountedZone : public ZoneSource {
public:
    std::string current() const override {
        ++reads;
        return id;
    }
    std::string id = "Europe/Berlin";
    mutable int reads = 0;
};

TEST_F(ClockTest, TheZoneIsReadOnceASecondAndNotForEveryKey) {
    CountedZone zone;
    at(local(2024, 3, 5, 14, 30, 0));
    markStarted();
    Platform p = platform();
    p.zone = &zone;
    m_settings = std::make_unique<Settings>();
    m_monitor = std::make_unique<Monitor>(p, m_settings.get(), false);
    const int atStart = zone.reads;
    type("one two three four five ", 100);
    EXPECT_EQ(zone.reads, atStart) << "no read for a key";
    EXPECT_EQ(row("").words, 5);
    seconds(3);
    EXPECT_EQ(zone.reads, atStart + 3);
    // A change shows at the next second: the pending word goes, the next row has the new zone.
    type("ab", 100);
    zone.id = "Asia/Kolkata";
    testsupport::ScopedEnv india("TZ", "Asia/Kolkata"); // the calendar's zone
    seconds(1);
    type("c ", 100);
    EXPECT_EQ(row("").words, 6);
    EXPECT_EQ(row("2024-03-05|19|19800|").words, 1);
}

// The views hear of a second only when it changed something they show.
TEST_F(ClockTest, AQuietSecondReachesNoView) {
    startAt(local(2024, 3, 5, 14, 30, 0));
    seconds(2);
    QCoreApplication::processEvents();
    int updates = 0;
    QObject::connect(m_monitor.get(), &Monitor::updated, [&] { ++updates; });
    const uint64_t revision = m_monitor->rowsRevision();
    for (int i = 0; i < 20; ++i) { // a save is due within them
        seconds(1);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(updates, 0) << "nothing typed, nothing changed";
    EXPECT_EQ(m_monitor->rowsRevision(), revision);

    type("ab ");
    seconds(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1) << "the second that publishes the counts";
    EXPECT_GT(m_monitor->rowsRevision(), revision);

    // A focus change alone, with nothing typed, still shows at once.
    updates = 0;
    m_fake.focus.setFrontmost(std::nullopt);
    seconds(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_monitor->status(), "protected");
    EXPECT_EQ(updates, 1);
    seconds(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1);
}

// While typing, the live speed changes second by second, and each change reaches the views;
// five idle seconds after the last key the run is over, its speed gone and the status idle, and
// the seconds after that are quiet.
TEST_F(ClockTest, EverySecondThatChangesTheLiveSpeedReachesTheViewsUntilTheRunEnds) {
    startAt(local(2024, 3, 5, 14, 30, 0));
    QCoreApplication::processEvents();
    int updates = 0;
    QObject::connect(m_monitor.get(), &Monitor::updated, [&] { ++updates; });
    int gone = 0; // the second after the last key's at which the speed went
    for (int second = 0; second < 40; ++second) {
        SCOPED_TRACE(second);
        const MonitorState before = m_monitor->state();
        const uint64_t revision = m_monitor->rowsRevision();
        updates = 0;
        // Ten seconds of typing, faster each second: 5 to 14 characters.
        if (second < 10) type(std::string(static_cast<size_t>(4 + second), 'a') + " ", 1000 / (5 + second));
        seconds(1);
        QCoreApplication::processEvents();
        const MonitorState& now = m_monitor->state();
        const bool changed =
            now.live != before.live || now.status != before.status || m_monitor->rowsRevision() != revision;
        EXPECT_EQ(updates, changed ? 1 : 0);
        if (second == 9) {
            ASSERT_TRUE(now.live.has_value());
            EXPECT_EQ(now.status, "tracking");
        }
        if (second >= 9 && !gone && !now.live) gone = second - 8;
    }
    EXPECT_EQ(gone, 5) << "the run ends five idle seconds after the last key, and its speed with it";
    EXPECT_EQ(m_monitor->status(), "idle");
}

TEST_F(ClockTest, AnHourBoundaryWhileIdleMovesTheBucket) {
    startAt(local(2024, 3, 5, 14, 59, 50));
    type("a ", 100);
    seconds(20); // across 15:00 with the application frontmost
    type("b ", 100);
    EXPECT_EQ(row("2024-03-05|14|").words, 1);
    EXPECT_EQ(row("2024-03-05|15|").words, 1);
}

TEST_F(ClockTest, RowsPerApplicationOnlyWithTheBreakdown) {
    startAt(local(2024, 3, 5, 14, 30, 0));
    type("one ");
    m_fake.focus.setFrontmost("org.kde.kate", 5);
    type("two ");
    ASSERT_EQ(m_monitor->counterRows().size(), 1u);
    EXPECT_EQ(m_monitor->counterRows().begin()->first.back(), '|');
    m_monitor->setBreakdown(true);
    type("three ");
    m_fake.focus.setFrontmost(m_app, 4242);
    type("four ");
    EXPECT_EQ(row("2024-03-05|14|3600|1709643600|org.kde.kate").words, 1);
    EXPECT_EQ(row("2024-03-05|14|3600|1709643600|org.gnome.TextEditor").words, 1);
    EXPECT_EQ(row("2024-03-05|14|3600|1709643600|").words, 4);
}

TEST_F(ClockTest, SleepAndLockEndTheRunWithoutThePendingWord) {
    struct Row {
        const char* name;
        SessionEvent off;
        SessionEvent on;
    };
    const Row rows[] = {
        {"sleep", SessionEvent::willSleep, SessionEvent::didWake},
        {"screen lock", SessionEvent::screenLocked, SessionEvent::screenUnlocked},
        {"another console user", SessionEvent::sessionResigned, SessionEvent::sessionActivated},
    };
    startAt(local(2024, 3, 5, 14, 30, 0));
    int64_t words = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        type("ab");
        m_fake.session.send(r.off);
        EXPECT_FALSE(m_monitor->live().has_value());
        type("cd ");
        EXPECT_EQ(row("").words, words) << "nothing counts meanwhile";
        const int64_t keys = row("").keys;
        m_fake.session.send(r.on);
        type("ef ");
        EXPECT_EQ(row("").words, ++words);
        EXPECT_EQ(row("").keys, keys + 3);
    }
    // A sleep notice that comes twice is one sleep.
    m_fake.session.send(SessionEvent::willSleep);
    m_fake.session.send(SessionEvent::willSleep);
    m_fake.session.send(SessionEvent::didWake);
    type("gh ");
    EXPECT_EQ(row("").words, words + 1);
}

} // namespace
} // namespace keyglide::test
