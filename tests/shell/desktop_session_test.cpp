// The session's services come from one decision: what each kind of session gets.

#include <gtest/gtest.h>

#include "desktop_session.h"
#include "platform/evdev/evdev_input.h"
#include "platform/x11/x11_focus.h"
#include "platform/x11/x11_input.h"
#include "support.h"

using namespace keyglide;

namespace {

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
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testsupport::ScopedEnv sway("SWAYSOCK", std::nullopt);
    testsupport::ScopedEnv hyprland("HYPRLAND_INSTANCE_SIGNATURE", std::nullopt);
    DesktopSession session(SessionKind{InputBackend::evdev, FocusBackend::none});
    Platform p = session.platform();
    EXPECT_NE(dynamic_cast<EvdevInputSource*>(p.input), nullptr);
    EXPECT_NE(dynamic_cast<EvdevPermission*>(p.permission), nullptr);
    EXPECT_FALSE(p.focus->available()) << "no compositor to ask: nothing is counted rather than guessed";
}

} // namespace
