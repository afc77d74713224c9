#include <memory>
#include <string>
#include <vector>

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
    // Until the probe, from the events it got, names `id` as the focused application.
    static bool settlesOn(X11FocusProbe& probe, const std::string& id, int64_t pid = -1) {
        return waitFor(
            [&] {
                auto front = probe.frontmost();
                return front && front->id == id && (pid < 0 || front->pid == pid);
            },
            settleMs);
    }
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
    EXPECT_FALSE(probe.keyboardGrabbed());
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
        EXPECT_TRUE(settlesOn(probe, row.id, 4242)) << probe.frontmost().value_or(FrontApplication{}).id;
        EXPECT_TRUE(probe.available());
    }
}

TEST_F(X11Focus, WindowWithoutPropertiesHasNoIdAndNoPid) {
    X11FocusProbe probe(xvfb.display());
    client.activate(client.window());
    EXPECT_TRUE(settlesOn(probe, "", 0));
}

TEST_F(X11Focus, NoActiveWindow) {
    xcb_window_t w = client.window("xterm", "XTerm");
    client.activate(w);
    X11FocusProbe probe(xvfb.display());
    ASSERT_TRUE(probe.frontmost()) << "read at the start";
    client.activate(0);
    EXPECT_TRUE(waitFor([&] { return !probe.frontmost(); }, settleMs));
    EXPECT_TRUE(probe.available());
}

TEST_F(X11Focus, ChangesOfTheActiveWindowsOwnPropertiesAreFollowed) {
    X11FocusProbe probe(xvfb.display());
    xcb_window_t w = client.window("xterm", "XTerm");
    client.pid(w, 100);
    client.activate(w);
    ASSERT_TRUE(settlesOn(probe, "XTerm", 100));
    QSignalSpy spy(&probe, &FocusProbe::activated);
    // The same window turns into a password prompt (a toolkit reusing its window), then takes
    // another process's id, then names its application.
    client.wmClass(w, "pinentry", "Pinentry-gtk-2");
    client.sync();
    EXPECT_TRUE(settlesOn(probe, "Pinentry-gtk-2", 100));
    client.pid(w, 200);
    client.sync();
    EXPECT_TRUE(settlesOn(probe, "Pinentry-gtk-2", 200));
    client.text(w, "_GTK_APPLICATION_ID", "org.gnupg.pinentry-gtk");
    client.sync();
    EXPECT_TRUE(settlesOn(probe, "org.gnupg.pinentry-gtk", 200));
    EXPECT_EQ(spy.count(), 0) << "no other window became active";

    // Once another window is active, the first one's changes are no longer its concern.
    xcb_window_t other = client.window("mousepad", "Mousepad");
    client.activate(other);
    ASSERT_TRUE(settlesOn(probe, "Mousepad"));
    client.wmClass(w, "xterm", "XTerm");
    client.text(other, "WM_NAME", "a title changes nothing", false);
    client.sync();
    EXPECT_FALSE(waitFor([&] { return probe.frontmost()->id != "Mousepad"; }, 300));
}

TEST_F(X11Focus, ActiveWindowDestroyedBeforeTheWindowManagerCatchesUp) {
    X11FocusProbe probe(xvfb.display());
    xcb_window_t w = client.window();
    client.wmClass(w, "doomed", "Doomed");
    client.activate(w);
    ASSERT_TRUE(settlesOn(probe, "Doomed"));
    // The root still names it, as when the window manager has not caught up: no application.
    client.destroy(w);
    EXPECT_TRUE(waitFor([&] { return !probe.frontmost(); }, settleMs));
    // The connection survives the errors of what was asked of the vanished window.
    xcb_window_t next = client.window();
    client.wmClass(next, "next", "Next");
    client.activate(next);
    EXPECT_TRUE(settlesOn(probe, "Next"));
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
    EXPECT_TRUE(waitFor([&] { return !probe.frontmost(); }, settleMs)) << "the last one is gone";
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
    X11FocusProbe probe(xvfb.display());
    X11KeyboardGrab grab(probe);
    ASSERT_TRUE(grab.connected());
    EXPECT_FALSE(grab.active());

    X11Client prompt(xvfb.display());
    xcb_window_t promptWindow = prompt.window();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(prompt.grab(promptWindow));
        prompt.sync();
        EXPECT_TRUE(waitFor([&] { return grab.active(); }, settleMs));
        prompt.ungrab();
        EXPECT_TRUE(waitFor([&] { return !grab.active(); }, settleMs));
    }
}

TEST_F(X11Focus, GrabEndsWhenAnotherWindowBecomesActive) {
    xcb_window_t editor = client.window(), other = client.window();
    client.activate(editor);
    X11FocusProbe probe(xvfb.display());
    X11KeyboardGrab grab(probe);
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
    prompt.ungrab();
    EXPECT_TRUE(waitFor([&] { return !grab.active(); }, settleMs));
}

TEST_F(X11Focus, FollowsARealWindowManager) {
    ASSERT_TRUE(testsupport::haveProgram("openbox")) << "scripts/deps installs openbox";
    testsupport::TempDir home;
    const std::vector<std::string> env{"DISPLAY=" + xvfb.display(), "HOME=" + home.path(),
                                       "XDG_CONFIG_HOME=" + home.file("config")};
    X11FocusProbe probe(xvfb.display());
    testsupport::Process openbox({"openbox", "--sm-disable"}, env);
    ASSERT_TRUE(waitFor([&] { return probe.available(); }, 10000)) << "openbox did not start";
    auto xdotool = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        std::string out;
        testsupport::run(arguments, &out, env);
        return out.substr(0, out.find('\n'));
    };
    // Two applications of their own, each a client of the server that the window manager frames.
    testsupport::Process editor({"xmessage", "-name", "editor", "editor"}, env);
    testsupport::Process prompt({"xmessage", "-name", "prompt", "prompt"}, env);
    std::string editorWindow, promptWindow;
    ASSERT_TRUE(waitFor(
        [&] {
            editorWindow = xdotool({"search", "--classname", "^editor$"});
            promptWindow = xdotool({"search", "--classname", "^prompt$"});
            return !editorWindow.empty() && !promptWindow.empty();
        },
        10000));

    // xmessage sets no process id; the classes tell the two apart.
    xdotool({"set_window", "--class", "Editor", editorWindow});
    xdotool({"windowactivate", "--sync", editorWindow});
    EXPECT_TRUE(settlesOn(probe, "Editor"));
    xdotool({"windowactivate", "--sync", promptWindow});
    EXPECT_TRUE(settlesOn(probe, "Xmessage"));
    // The focused window changes its class: followed without another activation.
    xdotool({"set_window", "--class", "Pinentry-gtk-2", promptWindow});
    EXPECT_TRUE(settlesOn(probe, "Pinentry-gtk-2"));
    // The focused application ends: never reported again, whatever the window manager does next.
    auto promptShown = [&] { return probe.frontmost() && probe.frontmost()->id == "Pinentry-gtk-2"; };
    xdotool({"windowkill", promptWindow});
    EXPECT_TRUE(waitFor([&] { return !promptShown(); }, settleMs));
    EXPECT_FALSE(waitFor(promptShown, 300));
}
