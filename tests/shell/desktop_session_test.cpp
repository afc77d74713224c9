// The session's services come from one decision: what each kind of session gets.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include "dbus_mock.h"
#include "platform/dbus/gnome_shell.h"
#include "platform/dbus/kwin_focus.h"
#include "platform/evdev/evdev_input.h"
#include "platform/service/input_service_source.h"
#include "platform/x11/x11_focus.h"
#include "platform/x11/x11_input.h"
#include "qt_support.h"
#include "shell/desktop_session.h"
#include "support.h"

using namespace keyglide;

namespace {

// First in this file: the session bus is the process's one, and must be this test's private one.
TEST(DesktopSession, PlasmaAndGnomeOnWaylandGetTheirDesktopsProbes) {
    testsupport::DbusDaemon daemon;
    testsupport::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", daemon.address());
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    QDBusConnection shell = testsupport::connectTo(daemon);
    ASSERT_TRUE(shell.interface()->isServiceRegistered(QDBusConnection::sessionBus().baseService()))
        << "the session bus was another one already";
    {
        DesktopSession session(SessionKind{InputBackend::evdev, FocusBackend::kwin});
        EXPECT_NE(dynamic_cast<KWinFocusProbe*>(session.platform().focus), nullptr);
        EXPECT_FALSE(session.platform().focus->available()) << "no KWin to run the script";
        EXPECT_EQ(session.gnomeShell(), nullptr);
    }

    ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
    DesktopSession session(SessionKind{InputBackend::evdev, FocusBackend::gnomeShell});
    Platform p = session.platform();
    ASSERT_NE(session.gnomeShell(), nullptr);
    EXPECT_NE(dynamic_cast<GnomeFocusProbe*>(p.focus), nullptr);
    EXPECT_NE(dynamic_cast<GnomeLayoutSource*>(session.layouts()), nullptr)
        << "there before the extension reports, which may be long after the start";
    EXPECT_FALSE(p.focus->available());
    // The extension's report reaches the focus, the secure input and the layouts.
    ASSERT_TRUE(testsupport::waitFor([&] { return GnomeShellPeer::present(); }));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), QString::fromLatin1(GnomeShellPeer::path),
        QStringLiteral("app.keyglide.GnomeShell1"), QStringLiteral("Update"));
    call << QVariantMap{{QStringLiteral("app-id"), QStringLiteral("org.gnome.TextEditor.desktop")},
                        {QStringLiteral("pid"), qlonglong(31)},
                        {QStringLiteral("secure"), true},
                        {QStringLiteral("source-index"), 1u},
                        {QStringLiteral("source-name"), QStringLiteral("French")}};
    QDBusPendingCall pending = shell.asyncCall(call);
    ASSERT_TRUE(testsupport::waitFor([&] { return pending.isFinished(); }));
    ASSERT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage)
        << pending.reply().errorMessage().toStdString();
    ASSERT_TRUE(p.focus->frontmost());
    EXPECT_EQ(p.focus->frontmost()->id, "org.gnome.TextEditor");
    EXPECT_TRUE(p.secure->active()) << "the Shell's own password dialog";
    ASSERT_TRUE(session.layouts()->current());
    EXPECT_EQ(session.layouts()->current()->name, "French");
    QDBusConnection::disconnectFromBus(shell.name());
}

TEST(DesktopSession, AnX11SessionGetsTheX11ServicesThroughout) {
    testsupport::Xvfb xvfb;
    testsupport::ScopedEnv display("DISPLAY", xvfb.display());
    DesktopSession session(SessionKind{InputBackend::x11, FocusBackend::x11});
    Platform p = session.platform();
    for (const void* service : {static_cast<const void*>(p.input), static_cast<const void*>(p.permission),
                                static_cast<const void*>(p.focus), static_cast<const void*>(p.secure),
                                static_cast<const void*>(p.session), static_cast<const void*>(p.zone),
                                static_cast<const void*>(p.clock), static_cast<const void*>(p.login),
                                static_cast<const void*>(p.picker), static_cast<const void*>(p.editor)})
        EXPECT_NE(service, nullptr);
    EXPECT_NE(dynamic_cast<X11InputSource*>(p.input), nullptr);
    EXPECT_EQ(p.permission->request(), AccessRequest::granted) << "XInput 2.2 is there";
    EXPECT_NE(dynamic_cast<X11FocusProbe*>(p.focus), nullptr);
    EXPECT_EQ(session.layouts(), nullptr) << "the X server switches layouts itself";
    ASSERT_TRUE(p.input->attach([](const KeyEvent&) {}));
    p.input->detach();
}

TEST(DesktopSession, ASessionWithoutDisplaysObservesNothingAndSaysWhy) {
    DesktopSession session(SessionKind{InputBackend::none, FocusBackend::none});
    Platform p = session.platform();
    EXPECT_FALSE(p.input->attach([](const KeyEvent&) {}));
    EXPECT_FALSE(p.permission->permitted());
    EXPECT_EQ(p.permission->request(), AccessRequest::refused);
    EXPECT_FALSE(p.focus->available());
    EXPECT_FALSE(p.focus->frontmost());
}

TEST(DesktopSession, AWaylandSessionReadsTheDevices) {
    testsupport::ScopedEnv socket("KEYGLIDE_INPUT_SOCKET", "/nonexistent/input.socket");
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testsupport::ScopedEnv sway("SWAYSOCK", std::nullopt);
    testsupport::ScopedEnv hyprland("HYPRLAND_INSTANCE_SIGNATURE", std::nullopt);
    DesktopSession session(SessionKind{InputBackend::evdev, FocusBackend::none});
    Platform p = session.platform();
    EXPECT_NE(dynamic_cast<EvdevInputSource*>(p.input), nullptr);
    EXPECT_NE(dynamic_cast<EvdevPermission*>(p.permission), nullptr);
    EXPECT_FALSE(p.focus->available()) << "no compositor to ask: nothing is counted rather than guessed";
}

TEST(DesktopSession, AWaylandSessionGoesThroughTheInputServiceWhereItListens) {
    testsupport::TempDir dir;
    const int listening = testsupport::listenUnix(dir.file("input.socket"));
    ASSERT_GE(listening, 0);
    testsupport::ScopedEnv socket("KEYGLIDE_INPUT_SOCKET", dir.file("input.socket"));
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testsupport::ScopedEnv sway("SWAYSOCK", std::nullopt);
    testsupport::ScopedEnv hyprland("HYPRLAND_INSTANCE_SIGNATURE", std::nullopt);
    DesktopSession session(SessionKind{InputBackend::evdev, FocusBackend::none});
    Platform p = session.platform();
    auto* service = dynamic_cast<InputServiceSource*>(p.input);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->socketPath(), dir.file("input.socket"));
    EXPECT_NE(dynamic_cast<InputServicePermission*>(p.permission), nullptr);
    EXPECT_TRUE(p.permission->permitted()) << "the service's socket is there";
    ::close(listening);
}

} // namespace
