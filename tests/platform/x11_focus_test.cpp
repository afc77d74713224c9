#include <memory>
#include <string>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "gio_folders.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/x11/x11_focus.h"
#include "platform/x11/x11_grab.h"
#include "qt_support.h"
#include "support.h"
#include "x11_test_util.h"

using namespace keyglide;
using testsupport::waitFor;
using testsupport::X11Client;

namespace {

// The probes' socket notifiers get a few seconds to see a change.
constexpr int settleMs = 3000;

class X11Focus : public ::testing::Test {
protected:
    void SetUp() override { testsupport::application(); }
    testsupport::Xvfb xvfb;
    X11Client client{xvfb.display()};
};

} // namespace

TEST_F(X11Focus, UnavailableUntilTheWindowManagerPublishesTheActiveWindow) {
    X11FocusProbe probe(xvfb.display());
    EXPECT_FALSE(probe.available());
    EXPECT_FALSE(probe.frontmost());
    client.activate(client.window());
    EXPECT_TRUE(waitFor([&] { return probe.available(); }, settleMs));
}

TEST_F(X11Focus, NoDisplayMeansUnavailable) {
    X11FocusProbe probe(":9999");
    EXPECT_FALSE(probe.available());
    EXPECT_FALSE(probe.frontmost());
}

TEST_F(X11Focus, ApplicationIdFromTheWindowProperties) {
    struct Row {
        const char* name;
        std::string gtk, kde, instance, klass;
        std::string id;
    };
    const Row rows[] = {
        {"gtk application id first", "org.gnome.TextEditor", "org.other.App", "gnome-text-editor",
         "Gnome-text-editor", "org.gnome.TextEditor"},
        {"kde desktop file path", "", "/usr/share/applications/org.kde.kate.desktop", "kate", "kate",
         "org.kde.kate"},
        {"kde desktop file name", "", "org.kde.kwrite", "kwrite", "kwrite", "org.kde.kwrite"},
        {"startup class of an entry", "", "", "mousepad", "Mousepad", "org.xfce.mousepad"},
        {"entry file name ignoring case", "", "", "gedit", "Org.gnome.gedit", "org.gnome.gedit"},
        {"last part of a reverse-dns id", "", "", "gedit", "Gedit", "org.gnome.gedit"},
        {"the class when no entry matches", "", "", "xterm", "XTerm", "XTerm"},
        {"the instance when the class is empty", "", "", "lonely", "", "lonely"},
    };
    USE_GIO_FOLDERS(folders, testsupport::dataPath("desktop/none"), testsupport::dataPath("desktop/system"));
    ApplicationIndex index;
    X11FocusProbe probe(xvfb.display(), [&](const std::string& c) { return index.resolve(c); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        xcb_window_t w = client.window();
        if (!row.gtk.empty()) client.text(w, "_GTK_APPLICATION_ID", row.gtk);
        if (!row.kde.empty()) client.text(w, "_KDE_NET_WM_DESKTOP_FILE", row.kde);
        client.wmClass(w, row.instance, row.klass);
        client.pid(w, 4242);
        client.activate(w);
        auto front = probe.frontmost();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->id, row.id);
        EXPECT_EQ(front->pid, 4242);
        EXPECT_TRUE(probe.available());
    }
}

TEST_F(X11Focus, WindowWithoutPropertiesHasNoIdAndNoPid) {
    X11FocusProbe probe(xvfb.display());
    client.activate(client.window());
    auto front = probe.frontmost();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->id, "");
    EXPECT_EQ(front->pid, 0);
}

TEST_F(X11Focus, NoActiveWindow) {
    X11FocusProbe probe(xvfb.display());
    client.activate(0);
    EXPECT_TRUE(probe.available());
    EXPECT_FALSE(probe.frontmost());
}

TEST_F(X11Focus, ActiveWindowDestroyedBeforeTheQuery) {
    X11FocusProbe probe(xvfb.display());
    xcb_window_t w = client.window();
    client.wmClass(w, "doomed", "Doomed");
    client.activate(w);
    ASSERT_TRUE(probe.frontmost());
    // The root still names it (as when the window manager has not caught up): every property
    // request now fails with BadWindow.
    client.destroy(w);
    EXPECT_FALSE(probe.frontmost());
    // The connection survives the errors.
    xcb_window_t next = client.window();
    client.wmClass(next, "next", "Next");
    client.activate(next);
    auto front = probe.frontmost();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->id, "Next");
}

TEST_F(X11Focus, WindowsDestroyedWhileBeingQueried) {
    X11FocusProbe probe(xvfb.display());
    // Many short-lived windows, each destroyed while the probe's requests may be in flight.
    for (int i = 0; i < 50; ++i) {
        xcb_window_t w = client.window();
        client.wmClass(w, "brief", "Brief");
        client.activate(w);
        client.destroy(w);
        auto front = probe.frontmost();
        if (front) {
            EXPECT_EQ(front->id, "Brief");
        }
    }
    EXPECT_TRUE(probe.available());
}

TEST_F(X11Focus, ActivationIsSignalledOncePerChange) {
    X11FocusProbe probe(xvfb.display());
    xcb_window_t a = client.window(), b = client.window();
    client.activate(a);
    QSignalSpy spy(&probe, &FocusProbe::activated);
    ASSERT_TRUE(waitFor([&] { return spy.count() >= 1; }, settleMs));
    spy.clear();
    client.activate(b);
    EXPECT_TRUE(waitFor([&] { return spy.count() == 1; }, settleMs));
    // Setting the same window again is no change: the next activation is the one after it.
    client.activate(b);
    client.activate(a);
    ASSERT_TRUE(waitFor([&] { return spy.count() >= 2; }, settleMs));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(X11Focus, KeyboardGrabByAnotherClientIsSecureInput) {
    xcb_window_t editor = client.window();
    client.activate(editor);
    X11KeyboardGrab grab(xvfb.display());
    ASSERT_TRUE(grab.connected());
    EXPECT_FALSE(grab.active());

    X11Client prompt(xvfb.display());
    xcb_window_t promptWindow = prompt.window();
    ASSERT_TRUE(prompt.grab(promptWindow));
    prompt.sync();
    EXPECT_TRUE(waitFor([&] { return grab.active(); }, settleMs));
    prompt.ungrab();
    EXPECT_TRUE(waitFor([&] { return !grab.active(); }, settleMs));
}

TEST_F(X11Focus, GrabEndsWhenAnotherWindowBecomesActive) {
    xcb_window_t editor = client.window(), other = client.window();
    client.activate(editor);
    X11KeyboardGrab grab(xvfb.display());
    X11Client prompt(xvfb.display());
    xcb_window_t promptWindow = prompt.window();
    ASSERT_TRUE(prompt.grab(promptWindow));
    ASSERT_TRUE(waitFor([&] { return grab.active(); }, settleMs));
    prompt.ungrab();
    client.activate(other);
    EXPECT_TRUE(waitFor([&] { return !grab.active(); }, settleMs));
    // And the new active window is watched.
    ASSERT_TRUE(prompt.grab(promptWindow));
    EXPECT_TRUE(waitFor([&] { return grab.active(); }, settleMs));
}
