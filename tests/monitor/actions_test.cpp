#include "fixture.h"

#include "history/history.h"

#include <glide/training_log.h>

namespace keyglide::test {
namespace {

const std::string hour14 = "2024-03-05|14|3600|1709643600|";

class ActionsTest : public MonitorTest {
public:
    // A history of one row from an earlier, finished setup, then a fresh setup state.
    void seedHistory() {
        markStarted();
        launch();
        type("history ");
        m_monitor->quit();
        m_monitor.reset();
        Settings().setValue(settings_keys::started, false);
    }
};

TEST_F(ActionsTest, TheSetupTestCountsOnlyIntoTheEditorAndStartKeepsTheHistory) {
    seedHistory();
    m_fake.permission.setPermitted(false);
    launch();
    EXPECT_EQ(m_monitor->status(), "setup");
    EXPECT_FALSE(m_fake.input.attached());
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 1);

    m_monitor->start();
    EXPECT_FALSE(m_monitor->started()) << "ignored before ready";

    m_monitor->requestAccess();
    EXPECT_EQ(m_fake.permission.requests(), 1);
    EXPECT_EQ(m_fake.permission.helpOpened(), 0);
    EXPECT_TRUE(m_monitor->testing());
    EXPECT_TRUE(m_monitor->ready());
    EXPECT_EQ(m_monitor->status(), "setup");

    m_fake.focus.setFrontmost("org.kde.konsole", 11);
    type("not here ");
    m_fake.focus.setFrontmost(m_app, 4242);
    type("the quick fox ");
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->sample().words, 3);
    EXPECT_EQ(m_monitor->sample().chars, 14);
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 1) << "the history is not touched by the test";
    EXPECT_EQ(stored().at(hour14).words, 1) << "and the test's counts are not saved";

    m_monitor->start();
    EXPECT_TRUE(m_monitor->started());
    EXPECT_FALSE(m_monitor->testing());
    EXPECT_FALSE(m_monitor->paused());
    EXPECT_EQ(m_monitor->sample(), glide::Stats());
    EXPECT_TRUE(m_fake.input.attached());
    EXPECT_TRUE(m_settings->boolean(settings_keys::started));
    EXPECT_EQ(m_settings->value(settings_keys::paused), QVariant(false));
    m_fake.focus.setFrontmost("org.kde.konsole", 11);
    type("counted ");
    m_monitor->quit();
    EXPECT_EQ(stored().at(hour14).words, 2) << "the history and what came after, without the test";
}

TEST_F(ActionsTest, MergingOrPruningDuringTheSetupTestWorksOnTheHistoryNotOnTheTest) {
    seedHistory();
    launch();
    m_monitor->requestAccess();
    type("test words ");
    m_monitor->setBreakdown(false);
    m_monitor->applyRetention();
    EXPECT_EQ(m_monitor->rows().size(), 1u);
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 1) << "the test's counts are not published as history";
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->sample().words, 2) << "and the test goes on";
    m_monitor->start();
    type("real ");
    m_monitor->quit();
    EXPECT_EQ(stored().at(hour14).words, 2);
}

TEST_F(ActionsTest, ARefusedPermissionOpensTheHelpPage) {
    m_fake.permission.setPermitted(false);
    m_fake.permission.setGrantOnRequest(false);
    launch();
    m_monitor->requestAccess();
    EXPECT_EQ(m_fake.permission.helpOpened(), 1);
    EXPECT_FALSE(m_monitor->authorized());
    EXPECT_FALSE(m_monitor->ready());
    EXPECT_EQ(m_monitor->status(), "setup");
    // Granted later: the next refresh attaches and the test can finish.
    m_fake.permission.setPermitted(true);
    m_monitor->refresh();
    EXPECT_TRUE(m_monitor->ready());
}

TEST_F(ActionsTest, HelpOpensOnlyWhenAPendingRequestIsRefused) {
    m_fake.permission.setPermitted(false);
    m_fake.permission.setAsks(true);
    launch();
    m_monitor->requestAccess();
    EXPECT_TRUE(m_fake.permission.asking());
    EXPECT_EQ(m_fake.permission.helpOpened(), 0) << "not while the dialog is up";
    m_monitor->requestAccess(); // pressed again while the dialog is up
    EXPECT_EQ(m_fake.permission.helpOpened(), 0);
    m_fake.permission.answer(false);
    EXPECT_EQ(m_fake.permission.helpOpened(), 1) << "once, on the refusal";
    m_monitor->refresh();
    EXPECT_FALSE(m_monitor->authorized());

    m_monitor->requestAccess();
    m_fake.permission.answer(true);
    m_monitor->refresh();
    EXPECT_TRUE(m_monitor->authorized());
    EXPECT_TRUE(m_monitor->ready());
    EXPECT_EQ(m_fake.permission.helpOpened(), 1);
}

TEST_F(ActionsTest, CancelTestDropsTheTestsCounts) {
    seedHistory();
    launch();
    m_monitor->requestAccess();
    type("test words ");
    m_monitor->cancelTest();
    EXPECT_FALSE(m_monitor->testing());
    EXPECT_FALSE(m_fake.input.attached());
    EXPECT_EQ(m_monitor->sample(), glide::Stats());
    EXPECT_EQ(m_monitor->counterRows(), m_monitor->rows());
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 1);
    m_monitor->cancelTest(); // not testing: nothing
    EXPECT_FALSE(m_monitor->testing());
}

TEST_F(ActionsTest, RequestAccessWhileStartedOnlyRefreshes) {
    markStarted();
    launch();
    type("one ");
    m_monitor->requestAccess();
    EXPECT_FALSE(m_monitor->testing());
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 1);
    EXPECT_EQ(m_fake.permission.requests(), 0);
}

TEST_F(ActionsTest, WipeErasesRowsAndTrainingLogAndPauses) {
    markStarted();
    launch();
    m_settings->setData(glide::TrainingLog::key, "{\"recent\":[]}");
    type("some words here ");
    m_monitor->quit();
    ASSERT_FALSE(stored().empty());
    m_monitor->wipe();
    EXPECT_TRUE(m_monitor->rows().empty());
    EXPECT_TRUE(m_monitor->paused());
    EXPECT_FALSE(m_fake.input.attached());
    EXPECT_EQ(m_monitor->status(), "paused");
    EXPECT_EQ(m_settings->data(glide::TrainingLog::key), std::nullopt);
    EXPECT_EQ(m_settings->value(settings_keys::paused), QVariant(true));
    EXPECT_TRUE(stored().empty());
    relaunch();
    EXPECT_TRUE(m_monitor->paused());
    EXPECT_TRUE(m_monitor->rows().empty());
}

TEST_F(ActionsTest, TurningTheBreakdownOffMergesAndSavesTheRows) {
    markStarted();
    launch();
    m_monitor->setBreakdown(true);
    EXPECT_EQ(m_settings->value(settings_keys::apps), QVariant(true));
    type("one ");
    m_fake.focus.setFrontmost("org.kde.kate", 5);
    type("two three ");
    m_monitor->quit();
    EXPECT_EQ(stored().size(), 2u);
    m_monitor->setBreakdown(false);
    EXPECT_EQ(m_settings->value(settings_keys::apps), QVariant(false));
    ASSERT_EQ(m_monitor->rows().size(), 1u);
    EXPECT_EQ(m_monitor->rows().at(hour14).words, 3);
    const glide::Rows rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, hour14);
}

TEST_F(ActionsTest, ChosenExclusionsAreAddedOnceAndStoredSorted) {
    markStarted();
    launch();
    m_monitor->setExclusions({"org.b", "org.a"});
    m_fake.picker.setAnswer(std::vector<std::string>{"org.c", "org.a", "", "org.c"});
    m_monitor->chooseExclusions();
    const QStringList expected{"org.a", "org.b", "org.c"};
    EXPECT_EQ(m_monitor->exclusions(), expected);
    EXPECT_EQ(m_settings->value(settings_keys::exclude), QVariant(expected));
    m_fake.picker.setAnswer(std::nullopt); // cancelled
    m_monitor->chooseExclusions();
    EXPECT_EQ(m_monitor->exclusions(), expected);
    relaunch();
    EXPECT_EQ(m_monitor->exclusions(), expected);
    m_fake.focus.setFrontmost("org.b", 3);
    type("hidden ");
    EXPECT_EQ(m_monitor->counterTotal().keys, 0);
}

TEST_F(ActionsTest, ExcludingTheCurrentApplicationDropsThePendingWord) {
    markStarted();
    launch();
    type("pend");
    m_monitor->setExclusions({QString::fromStdString(m_app)});
    EXPECT_EQ(m_monitor->counterTotal().words, 0);
    EXPECT_EQ(m_monitor->status(), "protected");
}

TEST_F(ActionsTest, ShorterRetentionDropsOldRowsOnlyWhenApplied) {
    markStarted();
    launch();
    m_monitor->quit();
    m_monitor.reset();
    const std::string old = "2024-02-20|10|3600|1708419600|";
    const std::string older = "2024-02-19|23|3600|1708380000|";
    sql("INSERT INTO hours VALUES ('" + old + "',1,'" + glide::Stats(1, 1, 1, 1).toJSON() + "');" +
        "INSERT INTO hours VALUES ('" + older + "',1,'" + glide::Stats(1, 1, 1, 1).toJSON() + "')");
    launch();
    type("kept ");
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->retention(), 90);
    m_monitor->setRetention(7);
    EXPECT_EQ(m_settings->value(settings_keys::retain), QVariant(qint64(7)));
    EXPECT_EQ(m_monitor->rows().count(old), 1u) << "not before the user confirms";
    m_monitor->history()->drain(); // nobody else holds the published rows: pruned in place
    const uint64_t revision = m_monitor->rowsRevision();
    type("more ");
    m_monitor->applyRetention();
    EXPECT_EQ(m_monitor->rows().count(old), 0u);
    EXPECT_EQ(m_monitor->rows().count(older), 0u);
    EXPECT_GT(m_monitor->rowsRevision(), revision);
    EXPECT_EQ(m_monitor->rows(), m_monitor->counterRows()) << "the typing since the last refresh too";
    EXPECT_EQ(sumOf(m_monitor->rows(), "2024-03-05|14|").words, 2);
    EXPECT_EQ(stored(), m_monitor->rows()) << "the dropped rows deleted in the database";
    m_monitor->setRetention(90);
    m_monitor->applyRetention();
    EXPECT_EQ(m_monitor->rows().count(old), 0u) << "dropped rows do not come back";
}

TEST_F(ActionsTest, StoredSettingsAreReadAtLaunch) {
    struct Row {
        const char* name;
        QVariant retain;
        bool started;
        bool paused;
        int64_t retention;
        bool expectPaused;
    };
    const Row rows[] = {
        {"30 days", qint64(30), true, false, 30, false},
        {"7 days", 7, true, true, 7, true},
        {"another number becomes 90", 45, true, false, 90, false},
        {"text is no number", QString("30"), true, false, 90, false},
        {"paused only once started", qint64(90), false, true, 90, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            Settings settings;
            settings.setValue(settings_keys::retain, row.retain);
            settings.setValue(settings_keys::started, row.started);
            settings.setValue(settings_keys::paused, row.paused);
        }
        launch();
        EXPECT_EQ(m_monitor->retention(), row.retention);
        EXPECT_EQ(m_monitor->started(), row.started);
        EXPECT_EQ(m_monitor->paused(), row.expectPaused);
        m_monitor.reset();
    }
}

TEST_F(ActionsTest, LoginItemChanges) {
    launch();
    m_monitor->setLogin(true);
    EXPECT_TRUE(m_monitor->login());
    EXPECT_FALSE(m_monitor->loginError());
    m_monitor->setLogin(false);
    EXPECT_FALSE(m_monitor->login());
    EXPECT_FALSE(m_monitor->loginError());

    m_fake.login.setBehaviour(FakeLoginItem::Behaviour::needsApproval);
    m_monitor->setLogin(true);
    EXPECT_FALSE(m_monitor->login());
    EXPECT_TRUE(m_monitor->loginError()) << "waiting for approval shows as an error";

    m_fake.login.setBehaviour(FakeLoginItem::Behaviour::works);
    m_monitor->setLogin(true);
    m_fake.login.setBehaviour(FakeLoginItem::Behaviour::fails);
    m_monitor->setLogin(false);
    EXPECT_TRUE(m_monitor->loginError());
    EXPECT_TRUE(m_monitor->login()) << "unchanged by a failure";
}

TEST_F(ActionsTest, LoginStateIsReadFromTheSystemAtLaunch) {
    m_fake.login.setEnabled(true);
    launch(true);
    EXPECT_TRUE(m_monitor->login());
}

} // namespace
} // namespace keyglide::test
