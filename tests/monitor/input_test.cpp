#include "fixture.h"
#include <QCoreApplication>

namespace keyglide::test {
namespace {

class InputTest : public MonitorTest {
protected:
    void SetUp() override {
        markStarted();
        launch();
        ASSERT_TRUE(m_fake.input.attached());
    }
    int64_t keys() { return m_monitor->counterTotal().keys; }
};

TEST_F(InputTest, CountsOnlyInputTheRecipientRuleAllows) {
    struct Row {
        const char* name;
        std::function<void(InputTest&)> arrange;
        bool counted;
        uint64_t sourceState = 0;
        int64_t targetPid = 0;
    };
    const Row rows[] = {
        {"typing into the frontmost application", [](InputTest&) {}, true},
        {"the event aimed at the frontmost pid", [](InputTest&) {}, true, 0, 4242},
        {"secure input somewhere", [](InputTest& t) { t.m_fake.secure.setActive(true); }, false},
        {"permission revoked", [](InputTest& t) { t.m_fake.permission.setPermitted(false); }, false},
        {"no frontmost application", [](InputTest& t) { t.m_fake.focus.setFrontmost(std::nullopt); }, false},
        {"an application without id", [](InputTest& t) { t.m_fake.focus.setFrontmost("", 7); }, false},
        {"no focus probe in this session", [](InputTest& t) { t.m_fake.focus.setAvailable(false); }, false},
        {"this application itself", [](InputTest& t) { t.m_fake.focus.setFrontmost(ownApplicationId, 9); },
         false},
        {"this application by its bare window class",
         [](InputTest& t) { t.m_fake.focus.setFrontmost("Keyglide", 9); }, false},
        {"a window of this process, whatever its id",
         [](InputTest& t) { t.m_fake.focus.setFrontmost("Qt6-app", FakePlatform::ownPid); }, false},
        {"an excluded application",
         [](InputTest& t) { t.m_monitor->setExclusions({QString::fromStdString(t.m_app)}); }, false},
        {"paused", [](InputTest& t) { t.m_monitor->setPaused(true); }, false},
        {"screen locked", [](InputTest& t) { t.m_fake.session.send(SessionEvent::screenLocked); }, false},
        {"asleep", [](InputTest& t) { t.m_fake.session.send(SessionEvent::willSleep); }, false},
        {"another user on the console",
         [](InputTest& t) { t.m_fake.session.send(SessionEvent::sessionResigned); }, false},
        {"synthetic input", [](InputTest&) {}, false, static_cast<uint64_t>(-1)},
        {"aimed at another process", [](InputTest&) {}, false, 0, 77},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        launch();
        m_fake.secure.setActive(false);
        m_fake.permission.setPermitted(true);
        m_fake.focus.setAvailable(true);
        m_fake.focus.setFrontmost(m_app, 4242);
        m_monitor->refresh();
        row.arrange(*this);
        KeyEvent e;
        e.type = event_type::keyDown;
        e.keyCode = key_code::other;
        e.characters = "a";
        e.sourceState = static_cast<int64_t>(row.sourceState);
        e.targetPid = row.targetPid;
        m_fake.clock.advance(100);
        m_fake.input.feed(e);
        // Attached again after a pause would count a later event; this one is the test.
        EXPECT_EQ(keys(), row.counted ? 1 : 0);
        if (!row.counted) {
            m_monitor->refresh();
            EXPECT_NE(m_monitor->status(), "tracking");
        }
        m_monitor.reset();
        m_settings.reset();
        Settings().removeKey(settings_keys::exclude);
        Settings().setValue(settings_keys::paused, false);
    }
}

// Synthetic input counts only with the launch switch; the environment cannot turn it on.
TEST_F(InputTest, SyntheticInputCountsOnlyWithTheLaunchSwitch) {
    testsupport::ScopedEnv allow("KEYGLIDE_ALLOW_SYNTHETIC", "1");
    EXPECT_TRUE(Monitor::syntheticRequested({"keyglide", "-allowSynthetic"}));
    EXPECT_FALSE(Monitor::syntheticRequested({"keyglide"}));
    launch();
    KeyEvent e;
    e.type = event_type::keyDown;
    e.keyCode = key_code::other;
    e.characters = "a";
    e.sourceState = -1;
    m_fake.clock.advance(100);
    m_fake.input.feed(e);
    EXPECT_EQ(keys(), 0);
    EXPECT_FALSE(m_monitor->syntheticAllowed());
    m_monitor->setSyntheticAllowed(true);
    m_fake.clock.advance(100);
    m_fake.input.feed(e);
    EXPECT_EQ(keys(), 1);
    EXPECT_TRUE(m_monitor->syntheticAllowed());
}

TEST_F(InputTest, RepeatsOfAHeldKeyAreNotCounted) {
    key(key_code::other, 0);
    for (int i = 0; i < 5; ++i) key(key_code::other, 0, true);
    EXPECT_EQ(keys(), 1);
}

TEST_F(InputTest, ModifiersInOverlapCountOnceEachAndReleasesNothing) {
    flags(key_code::leftShift, flag::leftShift);
    flags(key_code::leftCommand, flag::leftShift | flag::leftCommand | flag::command);
    // A repeated change for a key already down is no new press.
    flags(key_code::leftCommand, flag::leftShift | flag::leftCommand | flag::command);
    flags(key_code::leftShift, flag::leftCommand | flag::command);
    flags(key_code::leftCommand, 0);
    const glide::Stats total = m_monitor->counterTotal();
    EXPECT_EQ(total.mods, 2);
    EXPECT_EQ(total.keys, 2);
    // Down again after the release: a new press.
    flags(key_code::leftShift, flag::leftShift);
    EXPECT_EQ(m_monitor->counterTotal().mods, 3);
    // Keys outside the table count nothing.
    flags(key_code::other, 0x100);
    EXPECT_EQ(m_monitor->counterTotal().mods, 3);
}

TEST_F(InputTest, EveryCapsLockChangeCounts) {
    flags(key_code::capsLock, 0x10000);
    flags(key_code::capsLock, 0);
    flags(key_code::capsLock, 0x10000);
    EXPECT_EQ(m_monitor->counterTotal().mods, 3);
}

TEST_F(InputTest, ReleaseWhileNotCountingDoesNotLeaveTheKeyHeld) {
    flags(key_code::leftShift, flag::leftShift);
    m_fake.secure.setActive(true);
    flags(key_code::leftShift, 0); // not seen: no recipient, and the run is settled
    m_fake.secure.setActive(false);
    flags(key_code::leftShift, flag::leftShift);
    EXPECT_EQ(m_monitor->counterTotal().mods, 2);
}

TEST_F(InputTest, AClickEndsTheWord) {
    type("ab");
    click();
    type("cd");
    click();
    EXPECT_EQ(m_monitor->counterTotal().words, 2);
}

TEST_F(InputTest, SwitchingApplicationsFinishesTheWordButSecureInputDropsIt) {
    type("ab");
    m_fake.focus.setFrontmost("org.kde.kate", 5);
    EXPECT_EQ(m_monitor->counterTotal().words, 1);
    type("cd");
    m_fake.secure.setActive(true);
    key(key_code::other); // the clock step sees no recipient and settles without the word
    m_fake.secure.setActive(false);
    type(" ");
    EXPECT_EQ(m_monitor->counterTotal().words, 1);
}

TEST_F(InputTest, ADisabledSourceInterruptsUntilRetry) {
    KeyEvent disabled;
    disabled.type = event_type::disabledByTimeout;
    m_fake.input.feed(disabled);
    EXPECT_TRUE(m_monitor->interrupted());
    EXPECT_FALSE(m_fake.input.attached());
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->status(), "interrupted");
    EXPECT_FALSE(m_fake.input.attached()) << "not re-attached by itself";
    m_monitor->retry();
    EXPECT_FALSE(m_monitor->interrupted());
    EXPECT_TRUE(m_fake.input.attached());
}

TEST_F(InputTest, ASourceThatStopsDeliveringInterrupts) {
    m_fake.input.setEnabled(false);
    m_monitor->refresh();
    EXPECT_TRUE(m_monitor->interrupted());
    EXPECT_EQ(m_monitor->status(), "interrupted");
    EXPECT_FALSE(m_fake.input.attached());
}

TEST_F(InputTest, AFailedAttachInterrupts) {
    m_monitor->setPaused(true);
    m_fake.input.failAttach(true);
    m_monitor->setPaused(false);
    EXPECT_TRUE(m_monitor->interrupted());
    EXPECT_EQ(m_monitor->status(), "interrupted");
    m_fake.input.failAttach(false);
    m_monitor->retry();
    EXPECT_TRUE(m_fake.input.attached());
    EXPECT_EQ(m_monitor->status(), "idle");
}

TEST_F(InputTest, StatusWordsFollowTheState) {
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->status(), "idle");
    type("x");
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->status(), "idle") << "under five seconds of typing there is no live speed";
    for (int i = 0; i < 8; ++i) {
        type("abcd ", 200);
        m_monitor->refresh();
    }
    EXPECT_EQ(m_monitor->status(), "tracking");
    EXPECT_TRUE(m_monitor->live().has_value());
    m_fake.focus.setFrontmost(std::nullopt);
    EXPECT_EQ(m_monitor->status(), "protected");
    EXPECT_FALSE(m_monitor->live().has_value());
    m_fake.focus.setFrontmost(m_app, 4242);
    m_fake.focus.setAvailable(false);
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->status(), "unseen") << "a session that cannot tell the focus says so";
    m_fake.permission.setPermitted(false);
    m_monitor->refresh();
    EXPECT_EQ(m_monitor->status(), "setup");
    EXPECT_FALSE(m_monitor->authorized());
    EXPECT_FALSE(m_fake.input.attached());
    m_monitor->setPaused(true);
    EXPECT_EQ(m_monitor->status(), "paused");
}

TEST_F(InputTest, AnAssignmentThatChangesNothingStillReachesTheViews) {
    QCoreApplication::processEvents();
    int updates = 0;
    QObject::connect(m_monitor.get(), &Monitor::updated, [&] { ++updates; });
    const MonitorState before = m_monitor->state();
    m_monitor->setPage(before.page); // the same page chosen again: the views show it afresh
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(m_monitor->state().page, before.page);
    EXPECT_EQ(m_monitor->state().status, before.status) << "the state is a value the views read whole";
}

TEST_F(InputTest, ViewsHearOnceATurn) {
    int updates = 0;
    QObject::connect(m_monitor.get(), &Monitor::updated, [&] { ++updates; });
    m_monitor->refresh();
    m_monitor->setPage(DashboardPage::trainer);
    m_monitor->refresh();
    EXPECT_EQ(updates, 0) << "not inside the turn that changed things";
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1) << "nothing changed since";
    m_monitor->setPage(DashboardPage::overview);
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 2);
}

} // namespace
} // namespace keyglide::test
