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
        std::optional<std::string> type, display, wayland, sway, hyprland;
        FocusBackend backend;
    };
    const Row rows[] = {
        {"x11 session", "x11", ":0", std::nullopt, std::nullopt, std::nullopt, FocusBackend::x11},
        {"no session type but a display", std::nullopt, ":0", std::nullopt, std::nullopt, std::nullopt,
         FocusBackend::x11},
        {"sway", "wayland", ":0", "wayland-1", "/run/user/1/sway-ipc.sock", std::nullopt, FocusBackend::sway},
        {"hyprland before sway", "wayland", std::nullopt, "wayland-1", "/x", "sig", FocusBackend::hyprland},
        {"hyprland without its folder", "wayland", std::nullopt, "wayland-1", std::nullopt, "gone",
         FocusBackend::none},
        {"other wayland compositor with xwayland", "wayland", ":0", "wayland-0", std::nullopt, std::nullopt,
         FocusBackend::none},
        {"wayland display, no type", std::nullopt, ":0", "wayland-0", "/s", std::nullopt, FocusBackend::sway},
        {"tty", "tty", std::nullopt, std::nullopt, std::nullopt, std::nullopt, FocusBackend::none},
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, FocusBackend::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv type("XDG_SESSION_TYPE", row.type);
        testsupport::ScopedEnv display("DISPLAY", row.display);
        testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", row.wayland);
        testsupport::ScopedEnv sway("SWAYSOCK", row.sway);
        testsupport::ScopedEnv hyprland("HYPRLAND_INSTANCE_SIGNATURE", row.hyprland);
        EXPECT_EQ(chooseFocusBackend(), row.backend);
        // Input and focus come from one decision: X11 focus exactly with X11 input.
        const SessionKind kind = detectSession();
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
        auto probe = makeFocusProbe();
        EXPECT_FALSE(probe->available());
        EXPECT_FALSE(probe->frontmost());
        auto secure = makeSecureInput(probe.get());
        EXPECT_FALSE(secure->active());
    }
    {
        testsupport::Xvfb xvfb;
        testsupport::ScopedEnv display("DISPLAY", xvfb.display());
        auto probe = makeFocusProbe();
        EXPECT_NE(dynamic_cast<X11FocusProbe*>(probe.get()), nullptr);
        // A bare X server has no window manager to publish the active window.
        EXPECT_FALSE(probe->available());
        auto secure = makeSecureInput(probe.get());
        EXPECT_FALSE(secure->active());
    }
}
