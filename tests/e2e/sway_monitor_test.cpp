// A headless sway with foot clients tells the Monitor who receives the input: key events (fed by
// a test input source, as there are no input devices here) count into the focused client's row,
// and into none while a password prompt has the focus.

#include <memory>

#include <gtest/gtest.h>

#include "e2e_util.h"
#include "headless_sway.h"
#include "monitor/monitor.h"
#include "platform/desktop/secure_input.h"
#include "platform/desktop/sway_focus.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "qt_support.h"
#include "support.h"
#include "testing/fakes.h"

using namespace keyglide;
using testsupport::keysOf;
using testsupport::letter;
using testsupport::waitFor;

TEST(SwayMonitor, CountsIntoTheFocusedClient) {
    testsupport::application();
    testsupport::Sway sway;
    if (!sway.problem().empty()) GTEST_SKIP() << "headless sway cannot run here: " << sway.problem();
    testsupport::MonitorHome home;
    home.settings.setValue(settings_keys::started, true);
    home.settings.setValue(settings_keys::apps, true);

    testsupport::SystemTimeFakePlatform fake;
    SwayFocusProbe focus(QString::fromStdString(sway.socket()));
    ASSERT_TRUE(focus.available());
    PromptFocus secure(&focus);
    Platform platform = fake.platform();
    platform.focus = &focus;
    platform.secure = &secure;
    Monitor monitor(platform, &home.settings, false);
    ASSERT_TRUE(fake.input.attached());

    auto editorClient = sway.client("org.gnome.TextEditor");
    ASSERT_TRUE(
        waitFor([&] { return focus.frontmost() && focus.frontmost()->id == "org.gnome.TextEditor"; }));
    auto terminal = sway.client("foot");
    ASSERT_TRUE(waitFor([&] { return focus.frontmost() && focus.frontmost()->id == "foot"; }));

    for (const char* c : {"l", "s", " "}) fake.input.feed(letter(c));
    monitor.refresh();
    EXPECT_EQ(keysOf(monitor.rows(), "foot"), 3);

    ASSERT_EQ(sway.command("[app_id=org.gnome.TextEditor] focus"), 0);
    ASSERT_TRUE(
        waitFor([&] { return focus.frontmost() && focus.frontmost()->id == "org.gnome.TextEditor"; }));
    for (const char* c : {"h", "i"}) fake.input.feed(letter(c));
    monitor.refresh();
    EXPECT_EQ(keysOf(monitor.rows(), "org.gnome.TextEditor"), 2);
    EXPECT_EQ(keysOf(monitor.rows(), "foot"), 3);

    // A password prompt takes the focus: nothing counts, anywhere.
    auto prompt = sway.client("pinentry-qt");
    ASSERT_TRUE(waitFor([&] { return focus.frontmost() && focus.frontmost()->id == "pinentry-qt"; }));
    for (const char* c : {"p", "w"}) fake.input.feed(letter(c));
    monitor.refresh();
    EXPECT_EQ(keysOf(monitor.rows(), "pinentry-qt"), 0);
    EXPECT_EQ(keysOf(monitor.rows(), "org.gnome.TextEditor"), 2);
    EXPECT_EQ(monitor.status().toStdString(), "protected");

    // On an empty workspace there is no recipient either.
    ASSERT_EQ(sway.command("workspace 3"), 0);
    ASSERT_TRUE(waitFor([&] { return !focus.frontmost(); }));
    fake.input.feed(letter("x"));
    monitor.refresh();
    EXPECT_EQ(testsupport::sumOf(monitor.rows()).keys, 5);
}
