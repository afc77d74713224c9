#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "dbus_mock.h"
#include "platform/dbus/logind_session_events.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::mockCall;
using testsupport::registered;
using testsupport::startDbusMock;
using testsupport::waitFor;

namespace {

// Two private buses with python-dbusmock's logind and screensavers on them.
class SessionEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::application();
        system = testsupport::connectTo(systemBus);
        session = testsupport::connectTo(sessionBus);
        ASSERT_TRUE(system.isConnected());
        ASSERT_TRUE(session.isConnected());
    }

    void startLogind(const QString& sessionId, bool active = true) {
        logind = startDbusMock(system, "org.freedesktop.login1", {"--template", "logind"}, busEnv());
        ASSERT_TRUE(logind);
        QDBusMessage add = mock("/org/freedesktop/login1", "AddSession");
        add << sessionId << QStringLiteral("seat0") << 1000u << QStringLiteral("user") << active;
        ASSERT_EQ(system.call(add).type(), QDBusMessage::ReplyMessage);
    }
    void stopLogind() {
        logind.reset();
        ASSERT_TRUE(waitFor([&] { return !registered(system, "org.freedesktop.login1"); }));
    }
    void startGnomeSaver() {
        gnomeSaver =
            startDbusMock(session, "org.gnome.ScreenSaver", {"--template", "gnome_screensaver"}, busEnv());
        ASSERT_TRUE(gnomeSaver);
    }
    void startFreedesktopSaver() {
        freedesktopSaver = startDbusMock(
            session, "org.freedesktop.ScreenSaver",
            {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
            busEnv());
        ASSERT_TRUE(freedesktopSaver);
    }

    void sleep(bool start) {
        emitSignal(system, "org.freedesktop.login1", "/org/freedesktop/login1",
                   "org.freedesktop.login1.Manager", "PrepareForSleep", start);
    }
    void sessionProperty(const QString& sessionId, const char* name, bool value) {
        QDBusMessage call = mock("/org/freedesktop/login1/session/" + sessionId, "UpdateProperties",
                                 "org.freedesktop.login1");
        call << QStringLiteral("org.freedesktop.login1.Session")
             << QVariantMap{{QString::fromLatin1(name), QVariant(value)}};
        ASSERT_EQ(system.call(call).type(), QDBusMessage::ReplyMessage);
    }
    void gnomeSaverActive(bool on) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                                                           "org.gnome.ScreenSaver", "SetActive");
        call << on;
        ASSERT_EQ(session.call(call).type(), QDBusMessage::ReplyMessage);
    }
    void freedesktopSaverActive(bool on) {
        emitSignal(session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                   "org.freedesktop.ScreenSaver", "ActiveChanged", on);
    }

    // Waits until the events since the last call are exactly `expected` (and no more arrive soon).
    void expectEvents(QSignalSpy& spy, const std::vector<SessionEvent>& expected) {
        ASSERT_TRUE(waitFor([&] { return spy.count() >= static_cast<int>(expected.size()); }, 5000));
        // Give a duplicate the chance to show up.
        waitFor([] { return false; }, 300);
        std::vector<SessionEvent> got;
        for (const QList<QVariant>& args : spy) got.push_back(args.at(0).value<SessionEvent>());
        EXPECT_EQ(got, expected);
        spy.clear();
    }

    testsupport::DbusDaemon systemBus{true};
    testsupport::DbusDaemon sessionBus;
    QDBusConnection system{QString()};
    QDBusConnection session{QString()};
    std::unique_ptr<testsupport::Process> logind, gnomeSaver, freedesktopSaver;

private:
    std::vector<std::string> busEnv() const {
        return {"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address(),
                "DBUS_SESSION_BUS_ADDRESS=" + sessionBus.address()};
    }
    static QDBusMessage mock(const QString& path, const char* method,
                             const char* service = "org.freedesktop.login1") {
        return mockCall(QString::fromLatin1(service), path, method);
    }
    void emitSignal(QDBusConnection& bus, const char* service, const char* path, const char* interface,
                    const char* name, bool value) {
        QDBusMessage call = mock(QString::fromLatin1(path), "EmitSignal", service);
        call << QString::fromLatin1(interface) << QString::fromLatin1(name) << QStringLiteral("b")
             << QVariantList{QVariant::fromValue(QDBusVariant(value))};
        ASSERT_EQ(bus.call(call).type(), QDBusMessage::ReplyMessage);
    }
};

using E = SessionEvent;

} // namespace

TEST_F(SessionEventsTest, SleepAndWakeOnceEach) {
    testsupport::ScopedEnv id("XDG_SESSION_ID", "c1");
    startLogind("c1");
    LogindSessionEvents events(system, session);
    QSignalSpy spy(&events, &SessionEvents::occurred);
    expectEvents(spy, {});
    sleep(true);
    sleep(true); // logind can say it twice
    expectEvents(spy, {E::willSleep});
    sleep(false);
    sleep(false);
    expectEvents(spy, {E::didWake});
}

TEST_F(SessionEventsTest, LockUnlockAndSessionSwitchOfTheOwnSession) {
    testsupport::ScopedEnv id("XDG_SESSION_ID", "c2");
    startLogind("c2");
    // Another session's changes are not ours.
    QDBusMessage add = mockCall("org.freedesktop.login1", "/org/freedesktop/login1", "AddSession");
    add << QStringLiteral("other") << QStringLiteral("seat0") << 1001u << QStringLiteral("someone") << false;
    ASSERT_EQ(system.call(add).type(), QDBusMessage::ReplyMessage);

    LogindSessionEvents events(system, session);
    EXPECT_EQ(events.sessionPath(), "/org/freedesktop/login1/session/c2");
    QSignalSpy spy(&events, &SessionEvents::occurred);
    expectEvents(spy, {});

    sessionProperty("c2", "LockedHint", true);
    expectEvents(spy, {E::screenLocked});
    sessionProperty("other", "LockedHint", true);
    sessionProperty("other", "Active", true);
    expectEvents(spy, {});
    sessionProperty("c2", "LockedHint", false);
    expectEvents(spy, {E::screenUnlocked});

    sessionProperty("c2", "Active", false);
    expectEvents(spy, {E::sessionResigned});
    sessionProperty("c2", "Active", false);
    expectEvents(spy, {});
    sessionProperty("c2", "Active", true);
    expectEvents(spy, {E::sessionActivated});
}

TEST_F(SessionEventsTest, StateFoundAtStartIsAnnounced) {
    testsupport::ScopedEnv id("XDG_SESSION_ID", "c3");
    startLogind("c3", false);
    sessionProperty("c3", "LockedHint", true);
    LogindSessionEvents events(system, session);
    QSignalSpy spy(&events, &SessionEvents::occurred);
    expectEvents(spy, {E::sessionResigned, E::screenLocked});
}

TEST_F(SessionEventsTest, ScreenSaversLockTheScreen) {
    testsupport::ScopedEnv id("XDG_SESSION_ID", "c4");
    startLogind("c4");
    startGnomeSaver();
    startFreedesktopSaver();
    LogindSessionEvents events(system, session);
    QSignalSpy spy(&events, &SessionEvents::occurred);
    expectEvents(spy, {});

    gnomeSaverActive(true);
    expectEvents(spy, {E::screenLocked});
    gnomeSaverActive(false);
    expectEvents(spy, {E::screenUnlocked});

    freedesktopSaverActive(true);
    expectEvents(spy, {E::screenLocked});
    // Locked by two sources: unlocked only when both are done.
    sessionProperty("c4", "LockedHint", true);
    expectEvents(spy, {});
    freedesktopSaverActive(false);
    expectEvents(spy, {});
    sessionProperty("c4", "LockedHint", false);
    expectEvents(spy, {E::screenUnlocked});
}

TEST_F(SessionEventsTest, RestartsAreNoticed) {
    testsupport::ScopedEnv id("XDG_SESSION_ID", "c5");
    startLogind("c5");
    startGnomeSaver();
    LogindSessionEvents events(system, session);
    QSignalSpy spy(&events, &SessionEvents::occurred);
    expectEvents(spy, {});

    // A screensaver that dies while active does not leave the screen locked.
    gnomeSaverActive(true);
    expectEvents(spy, {E::screenLocked});
    gnomeSaver.reset();
    expectEvents(spy, {E::screenUnlocked});
    startGnomeSaver();
    gnomeSaverActive(true);
    expectEvents(spy, {E::screenLocked});
    gnomeSaverActive(false);
    expectEvents(spy, {E::screenUnlocked});

    // logind restarts: the session is found again and followed.
    stopLogind();
    startLogind("c5");
    ASSERT_TRUE(waitFor([&] { return !events.sessionPath().isEmpty(); }));
    expectEvents(spy, {});
    sessionProperty("c5", "LockedHint", true);
    expectEvents(spy, {E::screenLocked});
    sleep(true);
    expectEvents(spy, {E::willSleep});
}

TEST_F(SessionEventsTest, NoServicesNoEvents) {
    testsupport::ScopedEnv id("XDG_SESSION_ID", std::nullopt);
    LogindSessionEvents events(system, session);
    EXPECT_TRUE(events.sessionPath().isEmpty());
    QSignalSpy spy(&events, &SessionEvents::occurred);
    expectEvents(spy, {});
}

TEST_F(SessionEventsTest, SessionByTheAutoName) {
    // Without XDG_SESSION_ID the caller's own session is asked for as "auto".
    testsupport::ScopedEnv id("XDG_SESSION_ID", std::nullopt);
    startLogind("auto");
    LogindSessionEvents events(system, session);
    EXPECT_EQ(events.sessionPath(), "/org/freedesktop/login1/session/auto");
}
