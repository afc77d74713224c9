#include <filesystem>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/desktop/session_services.h"
#include "platform/x11/x11_focus.h"
#include "support.h"

using namespace keyglide;

TEST(SessionServices, BackendFromTheSessionEnvironment) {
    testsupport::TempDir runtime;
    std::filesystem::create_directories(runtime.file("hypr/sig"));
    testsupport::writeFile(runtime.file("hypr/sig/.socket2.sock"), ""); // only its presence is looked at
    testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
    struct Row {
        const char* name;
        std::optional<std::string> type, display, wayland, sway, hyprland, desktop;
        FocusBackend backend;
    };
    const auto none = std::nullopt;
    const Row rows[] = {
        {"x11 session", "x11", ":0", none, none, none, none, FocusBackend::x11},
        {"no session type but a display", none, ":0", none, none, none, none, FocusBackend::x11},
        {"sway", "wayland", ":0", "wayland-1", "/run/user/1/sway-ipc.sock", none, none, FocusBackend::sway},
        {"hyprland before sway", "wayland", none, "wayland-1", "/x", "sig", none, FocusBackend::hyprland},
        {"hyprland without its folder", "wayland", none, "wayland-1", none, "gone", none, FocusBackend::none},
        {"other wayland compositor with xwayland", "wayland", ":0", "wayland-0", none, none, none,
         FocusBackend::none},
        {"wayland display, no type", none, ":0", "wayland-0", "/s", none, none, FocusBackend::sway},
        {"plasma on wayland", "wayland", ":1", "wayland-0", none, none, "KDE", FocusBackend::kwin},
        {"gnome on wayland, as distributions name it", "wayland", ":0", "wayland-0", none, none,
         "ubuntu:GNOME", FocusBackend::gnomeShell},
        {"gnome classic", "wayland", none, "wayland-0", none, none, "GNOME-Classic:GNOME",
         FocusBackend::gnomeShell},
        {"desktop names ignore case", "wayland", none, "wayland-0", none, none, "kde", FocusBackend::kwin},
        {"a name inside another is none of them", "wayland", none, "wayland-0", none, none, "X-GNOMEish",
         FocusBackend::none},
        {"plasma on x11 asks the X server", "x11", ":0", none, none, none, "KDE", FocusBackend::x11},
        {"gnome on x11 asks the X server", "x11", ":0", none, none, none, "GNOME", FocusBackend::x11},
        {"sway started from a plasma login", "wayland", none, "wayland-1", "/s", none, "KDE",
         FocusBackend::sway},
        {"tty", "tty", none, none, none, none, "GNOME", FocusBackend::none},
        {"nothing", none, none, none, none, none, none, FocusBackend::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv type("XDG_SESSION_TYPE", row.type);
        testsupport::ScopedEnv display("DISPLAY", row.display);
        testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", row.wayland);
        testsupport::ScopedEnv sway("SWAYSOCK", row.sway);
        testsupport::ScopedEnv hyprland("HYPRLAND_INSTANCE_SIGNATURE", row.hyprland);
        testsupport::ScopedEnv desktop("XDG_CURRENT_DESKTOP", row.desktop);
        // Input and focus come from one decision: X11 focus exactly with X11 input.
        const SessionKind kind = detectSession();
        EXPECT_EQ(kind.focus, row.backend);
        EXPECT_EQ(kind.input, inputBackendFromEnvironment());
        EXPECT_EQ(kind.focus == FocusBackend::x11, kind.input == InputBackend::x11);
    }
}

TEST(SessionServices, ProbeForTheSession) {
    int argc = 1;
    char name[] = "session_services_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    testsupport::ScopedEnv type("XDG_SESSION_TYPE", "x11");
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    {
        // Nothing to talk to: the probe says so.
        testsupport::ScopedEnv display("DISPLAY", std::nullopt);
        testsupport::ScopedEnv none("XDG_SESSION_TYPE", std::nullopt);
        const SessionKind kind = detectSession();
        auto probe = makeFocusProbe(kind.focus);
        EXPECT_FALSE(probe->available());
        EXPECT_FALSE(probe->frontmost());
        auto secure = makeSecureInput(probe.get(), kind.focus);
        EXPECT_FALSE(secure->active());
    }
    {
        testsupport::Xvfb xvfb;
        testsupport::ScopedEnv display("DISPLAY", xvfb.display());
        const SessionKind kind = detectSession();
        auto probe = makeFocusProbe(kind.focus);
        EXPECT_NE(dynamic_cast<X11FocusProbe*>(probe.get()), nullptr);
        // A bare X server has no window manager to publish the active window.
        EXPECT_FALSE(probe->available());
        auto secure = makeSecureInput(probe.get(), kind.focus);
        EXPECT_FALSE(secure->active());
    }
}
