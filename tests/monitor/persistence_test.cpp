#include "fixture.h"

#include "history/calendar.h"
#include "history/history.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace keyglide::test {
namespace {

const std::string hour14 = "2024-03-05|14|3600|1709643600|";
const char* createTable =
    "CREATE TABLE IF NOT EXISTS hours (bucket TEXT PRIMARY KEY, version INTEGER, totals TEXT)";

class PersistenceTest : public MonitorTest {
public:
    void SetUp() override { markStarted(); }
    // Hands queued failure reports to the monitor, as the main loop would.
    void deliver() {
        m_monitor->history()->drain();
        QCoreApplication::processEvents();
    }
    std::vector<std::string> filesUnder(const std::string& folder) {
        std::vector<std::string> files;
        QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files.push_back(it.next().toStdString());
        return files;
    }
};

TEST_F(PersistenceTest, QuitCountsThePendingWordAndFinishesTheSave) {
    launch();
    type("hello wor");
    m_monitor->quit();
    const glide::Rows rows = stored();
    ASSERT_EQ(rows.count(hour14), 1u);
    EXPECT_EQ(rows.at(hour14).words, 2);
    EXPECT_EQ(rows.at(hour14).chars, 9);
}

TEST_F(PersistenceTest, SavesAtMostEveryFifteenSecondsWhileTyping) {
    launch();
    type("one two ");
    m_fake.clock.advance(1000);
    m_monitor->refresh();
    EXPECT_TRUE(stored().empty()) << "the first save is due 15 s after the start";
    m_fake.clock.advance(14000);
    m_monitor->refresh();
    EXPECT_EQ(stored().at(hour14).words, 2);
}

TEST_F(PersistenceTest, RowsComeBackOnTheNextLaunch) {
    launch();
    type("one two ");
    relaunch();
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 2);
    type("three ");
    EXPECT_EQ(m_monitor->counterRows().at(hour14).words, 3);
}

TEST_F(PersistenceTest, AFailedLoadNeverLetsASaveOverwriteTheDatabase) {
    launch();
    m_monitor->quit();
    m_monitor.reset();
    // A row this version cannot read makes the whole load fail.
    sql("INSERT INTO hours VALUES ('" + hour14 + "',2,'" + glide::Stats(7, 40, 50, 9000).toJSON() + "')");
    const std::string before = testsupport::readFile(dataFile());

    launch();
    EXPECT_TRUE(m_monitor->failed());
    EXPECT_EQ(m_monitor->status(), "error");
    EXPECT_FALSE(m_monitor->counting());
    EXPECT_FALSE(m_fake.input.attached());
    EXPECT_TRUE(m_monitor->rows().empty());
    type("lost words ");
    m_monitor->setBreakdown(false);
    m_monitor->setExclusions({"x.y"});
    m_monitor->setPaused(false);
    m_fake.clock.advance(20000);
    m_monitor->refresh();
    m_monitor->quit();
    EXPECT_EQ(testsupport::readFile(dataFile()), before);

    // A retry that fails again changes nothing either.
    m_monitor->retry();
    EXPECT_TRUE(m_monitor->failed());
    m_monitor->quit();
    EXPECT_EQ(testsupport::readFile(dataFile()), before);

    sql("UPDATE hours SET version=1");
    m_monitor->retry();
    EXPECT_FALSE(m_monitor->failed());
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 7);
    EXPECT_TRUE(m_fake.input.attached());
    type("more ");
    m_monitor->quit();
    EXPECT_EQ(stored().at(hour14).words, 8);
}

TEST_F(PersistenceTest, AWipeWhileTheDatabaseCannotBeReadErasesItOnceItCan) {
    launch();
    m_monitor->quit();
    m_monitor.reset();
    sql("INSERT INTO hours VALUES ('" + hour14 + "',2,'" + glide::Stats(7, 40, 50, 9000).toJSON() + "')");
    launch();
    ASSERT_TRUE(m_monitor->failed());
    m_monitor->wipe();
    sql("UPDATE hours SET version=1");
    m_monitor->retry();
    EXPECT_FALSE(m_monitor->failed());
    EXPECT_TRUE(m_monitor->rows().empty());
    EXPECT_TRUE(stored().empty());
}

TEST_F(PersistenceTest, AFailedSaveStopsCountingUntilARetrySavesTheRows) {
    launch();
    type("kept ");
    sql("DROP TABLE hours");
    m_fake.focus.setFrontmost("org.kde.kate", 5); // the settle saves
    deliver();
    EXPECT_TRUE(m_monitor->failed());
    EXPECT_EQ(m_monitor->status(), "error");
    EXPECT_FALSE(m_fake.input.attached());
    EXPECT_EQ(m_monitor->counterRows().at(hour14).words, 1) << "rows stay in memory";

    sql(createTable);
    m_monitor->retry();
    deliver();
    EXPECT_FALSE(m_monitor->failed());
    EXPECT_TRUE(m_fake.input.attached());
    EXPECT_EQ(stored().at(hour14).words, 1);
}

TEST_F(PersistenceTest, LoadingMergesApplicationRowsWithoutTheBreakdownAndAppliesRetention) {
    launch();
    m_monitor->quit();
    m_monitor.reset();
    sql("INSERT INTO hours VALUES ('" + hour14 + "a.b',1,'" + glide::Stats(1, 5, 5, 1000).toJSON() + "');" +
        "INSERT INTO hours VALUES ('" + hour14 + "c.d',1,'" + glide::Stats(2, 9, 9, 2000).toJSON() + "');" +
        "INSERT INTO hours VALUES ('2023-01-01|10|3600|1672563600|',1,'" + glide::Stats(3, 9, 9, 1).toJSON() +
        "')");
    launch();
    ASSERT_EQ(m_monitor->rows().size(), 1u);
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 3);
    EXPECT_EQ(m_monitor->rows().at(hour14).ms, 3000);
    EXPECT_EQ(stored(), m_monitor->rows());
}

// A view that keeps the rows it shows and takes the new ones at each change, as a report does.
TEST_F(PersistenceTest, AViewHoldingItsRowsSeesEachSnapshotStayAsItWasWhileTheRowsGoOn) {
    m_fake.clock.setWall(local(2024, 3, 5, 14, 59, 50));
    launch();
    std::vector<std::pair<std::shared_ptr<const glide::Rows>, glide::Rows>> shown;
    std::vector<const glide::Rows*> maps;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        shown.emplace_back(m_monitor->sharedRows(), *m_monitor->sharedRows());
        maps.push_back(shown.back().first.get());
        if (shown.size() > 1) shown.front().first.reset(); // the view lets go of the one before
        if (shown.size() > 1) shown.erase(shown.begin());
        type("ab ", 300); // across 15:00 in the second round
        m_fake.clock.advance(1000);
        m_monitor->refresh();
        EXPECT_EQ(m_monitor->rows(), m_monitor->counterRows());
        EXPECT_EQ(*shown.back().first, shown.back().second) << "the held rows stay as they were";
        EXPECT_NE(m_monitor->sharedRows(), shown.back().first);
    }
    // From the third round on, the map published is the one the view let go of, not a new copy.
    EXPECT_EQ(maps[4], maps[2]);
    EXPECT_EQ(maps[5], maps[3]);
    EXPECT_EQ(sumOf(m_monitor->rows()).words, 6);
    m_monitor->quit();
    EXPECT_EQ(stored(), m_monitor->rows());
}

// The counter keeps only what it counted since the last refresh; the rows it counts into already
// hold the stored counts, which must stay under the new ones, whether a view holds the rows or not.
TEST_F(PersistenceTest, CountsGoOntoTheStoredRowsOfTheirHourAndTheOldestDaysStillGo) {
    glide::Stats earlier(5, 20, 25, 4000);
    earlier.marks[0] = 3;
    const std::string old = "2024-01-02|09|3600|1704182400|";
    {
        history::History store;
        store.load();
        store.save({{hour14, earlier}, {old, glide::Stats(1, 1, 1, 1)}});
    }
    m_fake.clock.setWall(local(2024, 3, 5, 14, 10, 0));
    launch();
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        const auto before = m_monitor->rows().at(hour14);
        std::shared_ptr<const glide::Rows> view = held ? m_monitor->sharedRows() : nullptr;
        type("one two. ");
        m_fake.clock.advance(6000);
        m_monitor->refresh();
        const glide::Stats& now = m_monitor->rows().at(hour14);
        EXPECT_EQ(now.words, before.words + 2);
        EXPECT_EQ(now.keys, before.keys + 9);
        EXPECT_EQ(now.marks[0], before.marks[0] + 1);
        if (view) {
            EXPECT_EQ(view->at(hour14), before) << "the view's rows stay as they were";
        }
    }
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 9);

    // Thirty days' retention drops January, from the published rows and then from the file, while
    // a view holds the rows from before.
    const std::shared_ptr<const glide::Rows> view = m_monitor->sharedRows();
    m_monitor->setRetention(30);
    m_monitor->applyRetention();
    EXPECT_EQ(m_monitor->rows().count(old), 0u);
    EXPECT_EQ(view->count(old), 1u);
    m_monitor->quit();
    EXPECT_EQ(stored(), m_monitor->rows());
    EXPECT_EQ(stored().at(hour14).words, 9);
}

TEST_F(PersistenceTest, ASaveWritesOnlyTheRowsThatChangedAndNoneRunsWhenNothingDid) {
    // Forty days of history, one row an hour.
    glide::Rows history;
    for (int h = 1; h <= 40 * 24; ++h)
        history.emplace(history::bucketKey(history::Date(m_fake.clock.now() - std::chrono::hours(h)), ""),
                        glide::Stats(1, 5, 6, 1000));
    {
        history::History store;
        store.load();
        store.save(history);
    }
    m_monitor.reset();
    Monitor& monitor = launch();
    monitor.history()->drain();
    ASSERT_EQ(monitor.rows().size(), history.size());
    std::mutex mutex;
    std::vector<std::string> statements;
    const auto take = [&] {
        monitor.history()->drain();
        std::lock_guard lock(mutex);
        return std::exchange(statements, {});
    };
    monitor.history()->observeStatements([&](std::string_view sql) {
        std::lock_guard lock(mutex);
        statements.emplace_back(sql);
    });
    const std::vector<std::string> oneRow = {"BEGIN IMMEDIATE", "INSERT OR REPLACE INTO hours VALUES (?,1,?)",
                                             "COMMIT"};

    type("one two ");
    m_fake.clock.advance(15000);
    monitor.refresh();
    EXPECT_EQ(take(), oneRow) << "the row typed into, and no pass over the others";
    EXPECT_EQ(stored().at(hour14).words, 2);

    for (int i = 0; i < 3; ++i) {
        m_fake.clock.advance(15000);
        monitor.refresh();
        monitor.setExclusions({}); // a settle, which saves too
    }
    EXPECT_TRUE(take().empty()) << "nothing changed, nothing ran";

    // Shorter retention drops the rows of the oldest days: one delete each, nothing else.
    monitor.setRetention(30);
    monitor.applyRetention();
    const std::vector<std::string> pruned = take();
    ASSERT_GE(pruned.size(), 2u);
    EXPECT_EQ(pruned.front(), "BEGIN IMMEDIATE");
    EXPECT_EQ(pruned.back(), "COMMIT");
    EXPECT_EQ(
        static_cast<size_t>(std::count(pruned.begin(), pruned.end(), "DELETE FROM hours WHERE bucket=?")),
        pruned.size() - 2);
    EXPECT_EQ(stored(), monitor.rows());
    monitor.history()->observeStatements({});
}

TEST_F(PersistenceTest, APreviewLaunchReadsAndWritesNothing) {
    // Settings and rows of an earlier launch that the preview must not see.
    Settings().setValue(settings_keys::paused, true);
    launch();
    type("real ");
    m_monitor->quit();
    m_monitor.reset();
    m_settings.reset();
    const std::vector<std::string> configFiles = filesUnder(m_config.path());
    const std::string settingsBefore = testsupport::readFile(Settings::standardFileName().toStdString());
    const std::string dataBefore = testsupport::readFile(dataFile());
    struct stat before {};
    ASSERT_EQ(::stat(dataFile().c_str(), &before), 0);

    m_fake.permission.setPermitted(false);
    Monitor& monitor = launch(true);
    EXPECT_TRUE(monitor.preview());
    EXPECT_FALSE(monitor.started());
    EXPECT_FALSE(monitor.paused());
    EXPECT_TRUE(monitor.rows().empty());
    EXPECT_EQ(monitor.history(), nullptr);
    monitor.refresh();
    EXPECT_FALSE(m_fake.input.attached());
    type("preview ");
    monitor.requestAccess();
    monitor.setPaused(true);
    monitor.setBreakdown(true);
    monitor.setExclusions({"x.y"});
    monitor.setRetention(7);
    monitor.applyRetention();
    monitor.wipe();
    monitor.retry();
    monitor.setLogin(true);
    monitor.quit();
    EXPECT_EQ(monitor.status(), "setup");
    EXPECT_EQ(m_fake.permission.requests(), 0) << "nothing asked of the system";
    EXPECT_FALSE(m_fake.login.enabled());
    m_monitor.reset();
    m_settings.reset();

    EXPECT_EQ(filesUnder(m_config.path()), configFiles);
    EXPECT_EQ(testsupport::readFile(Settings::standardFileName().toStdString()), settingsBefore);
    EXPECT_EQ(testsupport::readFile(dataFile()), dataBefore);
    struct stat after {};
    ASSERT_EQ(::stat(dataFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(PersistenceTest, PublishedRowsFollowTheCounterAndSnapshotsStayAsTheyWere) {
    m_fake.clock.setWall(local(2024, 3, 5, 14, 59, 59) + 500ms);
    launch();
    type("ab");
    m_monitor->refresh();
    const std::shared_ptr<const glide::Rows> snapshot = m_monitor->sharedRows();
    const glide::Rows copy = *snapshot;
    const uint64_t revision = m_monitor->rowsRevision();
    // The hour changes under the pending word; published in between.
    m_fake.clock.advance(900);
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->rows(), m_monitor->counterRows());
    // The idle rule ends the word later, crediting the old hour's row.
    m_fake.clock.advance(5000);
    m_monitor->refresh();
    EXPECT_EQ(*snapshot, copy);
    EXPECT_EQ(m_monitor->rows(), m_monitor->counterRows());
    EXPECT_EQ(sumOf(m_monitor->rows(), "2024-03-05|15|").words, 0);
    EXPECT_EQ(sumOf(m_monitor->rows(), "2024-03-05|14|").words, 1);
    EXPECT_GT(m_monitor->rowsRevision(), revision);

    const uint64_t settled = m_monitor->rowsRevision();
    m_fake.clock.advance(1000);
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->rowsRevision(), settled) << "nothing changed";
}

} // namespace
} // namespace keyglide::test
