// logind and the screensaver, mocked by python-dbusmock on private buses, stop and resume the
// Monitor's counting through the real D-Bus session-events backend.

#include <functional>
#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "dbus_mock.h"

#include "e2e_util.h"
#include "monitor/monitor.h"
#include "platform/dbus/logind_session_events.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "qt_support.h"
#include "support.h"
#include "testing/fakes.h"

using namespace keyglide;
using testsupport::letter;
using testsupport::mockCall;
using testsupport::waitFor;

TEST(SessionMonitor, SleepLockAndSessionSwitchStopCounting) {
    testsupport::application();
    testsupport::DbusDaemon systemBus(true), sessionBus;
    std::vector<std::string> env = {"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address(),
                                    "DBUS_SESSION_BUS_ADDRESS=" + sessionBus.address()};
    QDBusConnection system = testsupport::connectTo(systemBus);
    QDBusConnection session = testsupport::connectTo(sessionBus);
    auto logind = testsupport::startDbusMock(system, "org.freedesktop.login1", {"--template", "logind"}, env);
    ASSERT_TRUE(logind);
    auto saver = testsupport::startDbusMock(session, "org.gnome.ScreenSaver",
                                            {"--template", "gnome_screensaver"}, env);
    ASSERT_TRUE(saver);
    QDBusMessage add = mockCall("org.freedesktop.login1", "/org/freedesktop/login1", "AddSession");
    add << QStringLiteral("s7") << QStringLiteral("seat0") << 1000u << QStringLiteral("user") << true;
    ASSERT_EQ(system.call(add).type(), QDBusMessage::ReplyMessage);
    testsupport::ScopedEnv sessionId("XDG_SESSION_ID", "s7");

    testsupport::MonitorHome home;
    home.settings.setValue(settings_keys::started, true);

    LogindSessionEvents events(system, session);
    ASSERT_FALSE(events.sessionPath().isEmpty());
    QSignalSpy seen(&events, &SessionEvents::occurred);
    testsupport::SystemTimeFakePlatform fake;
    fake.focus.setFrontmost("org.gnome.TextEditor", 0);
    Platform platform = fake.platform();
    platform.session = &events;
    Monitor monitor(platform, &home.settings, false);
    ASSERT_TRUE(fake.input.attached());

    auto keys = [&] {
        monitor.refresh();
        return testsupport::sumOf(monitor.rows()).keys;
    };
    // Drives one change and waits until the monitor has been told.
    int told = 0;
    auto drive = [&](QDBusConnection& bus, QDBusMessage call) {
        ASSERT_EQ(bus.call(call).type(), QDBusMessage::ReplyMessage);
        ++told;
        ASSERT_TRUE(waitFor([&] { return seen.count() >= told; }));
    };
    auto sleep = [&](bool start) {
        QDBusMessage call = mockCall("org.freedesktop.login1", "/org/freedesktop/login1", "EmitSignal");
        call << QStringLiteral("org.freedesktop.login1.Manager") << QStringLiteral("PrepareForSleep")
             << QStringLiteral("b") << QVariantList{QVariant::fromValue(QDBusVariant(start))};
        drive(system, call);
    };
    auto sessionProperty = [&](const char* name, bool value) {
        QDBusMessage call =
            mockCall("org.freedesktop.login1", "/org/freedesktop/login1/session/s7", "UpdateProperties");
        call << QStringLiteral("org.freedesktop.login1.Session")
             << QVariantMap{{QString::fromLatin1(name), QVariant(value)}};
        drive(system, call);
    };
    auto screensaver = [&](bool on) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver",
                                                           "org.gnome.ScreenSaver", "SetActive");
        call << on;
        drive(session, call);
    };

    fake.input.feed(letter());
    EXPECT_EQ(keys(), 1);

    struct Row {
        const char* name;
        std::function<void()> stop, resume;
    };
    const Row rows[] = {
        {"sleep", [&] { sleep(true); }, [&] { sleep(false); }},
        {"screen lock", [&] { sessionProperty("LockedHint", true); },
         [&] { sessionProperty("LockedHint", false); }},
        {"another user's session", [&] { sessionProperty("Active", false); },
         [&] { sessionProperty("Active", true); }},
        {"screensaver", [&] { screensaver(true); }, [&] { screensaver(false); }},
    };
    int64_t expected = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.stop();
        fake.input.feed(letter());
        fake.input.feed(letter());
        EXPECT_EQ(keys(), expected);
        EXPECT_EQ(monitor.status().toStdString(), "protected");
        row.resume();
        fake.input.feed(letter());
        EXPECT_EQ(keys(), ++expected);
    }
}
