// A headless sway with foot clients tells the Monitor who receives the input: key events (fed by
// a test input source, as there are no input devices here) count into the focused client's row,
// and into none while a password prompt has the focus.

#include <memory>

#include <gtest/gtest.h>

#include "headless_sway.h"
#include "monitor.h"
#include "platform/desktop/secure_input.h"
#include "platform/desktop/sway_focus.h"
#include "platform/fake/fakes.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

KeyEvent letter(const char* text) {
    KeyEvent e;
    e.type = event_type::keyDown;
    e.keyCode = key_code::other;
    e.characters = text;
    return e;
}

int64_t keysOf(const glide::Rows& rows, const std::string& app) {
    int64_t keys = 0;
    for (const auto& [key, stats] : rows)
        if (key.size() > app.size() &&
            key.compare(key.size() - app.size() - 1, std::string::npos, "|" + app) == 0)
            keys += stats.keys;
    return keys;
}

} // namespace

TEST(SwayMonitor, CountsIntoTheFocusedClient) {
    testsupport::application();
    testsupport::Sway sway;
    if (!sway.problem().empty()) GTEST_SKIP() << "headless sway cannot run here: " << sway.problem();
    testsupport::TempDir config, data;
    testsupport::ScopedEnv configEnv("XDG_CONFIG_HOME", config.path());
    testsupport::ScopedEnv dataEnv("XDG_DATA_HOME", data.path());
    Settings settings(QString::fromStdString(config.file("Keyglide/Keyglide.conf")));
    settings.setValue("started", true);
    settings.setValue("apps", true);

    FakeInputSource input;
    FakePermission permission;
    SwayFocusProbe focus(QString::fromStdString(sway.socket()));
    ASSERT_TRUE(focus.available());
    PromptFocus secure(&focus);
    FakeSession session;
    SystemZone zone;
    SystemClock clock;
    FakeLoginItem login;
    FakePicker picker;
    FakeSetupEditor editor;
    Monitor monitor(
        Platform{&input, &permission, &focus, &secure, &session, &zone, &clock, &login, &picker, &editor},
        &settings, false);
    ASSERT_TRUE(input.attached());

    auto editorClient = sway.client("org.gnome.TextEditor");
    ASSERT_TRUE(
        waitFor([&] { return focus.frontmost() && focus.frontmost()->id == "org.gnome.TextEditor"; }));
    auto terminal = sway.client("foot");
    ASSERT_TRUE(waitFor([&] { return focus.frontmost() && focus.frontmost()->id == "foot"; }));

    for (const char* c : {"l", "s", " "}) input.feed(letter(c));
    monitor.refresh();
    EXPECT_EQ(keysOf(monitor.rows(), "foot"), 3);

    ASSERT_EQ(sway.command("[app_id=org.gnome.TextEditor] focus"), 0);
    ASSERT_TRUE(
        waitFor([&] { return focus.frontmost() && focus.frontmost()->id == "org.gnome.TextEditor"; }));
    for (const char* c : {"h", "i"}) input.feed(letter(c));
    monitor.refresh();
    EXPECT_EQ(keysOf(monitor.rows(), "org.gnome.TextEditor"), 2);
    EXPECT_EQ(keysOf(monitor.rows(), "foot"), 3);

    // A password prompt takes the focus: nothing counts, anywhere.
    auto prompt = sway.client("pinentry-qt");
    ASSERT_TRUE(waitFor([&] { return focus.frontmost() && focus.frontmost()->id == "pinentry-qt"; }));
    for (const char* c : {"p", "w"}) input.feed(letter(c));
    monitor.refresh();
    EXPECT_EQ(keysOf(monitor.rows(), "pinentry-qt"), 0);
    EXPECT_EQ(keysOf(monitor.rows(), "org.gnome.TextEditor"), 2);
    EXPECT_EQ(monitor.status().toStdString(), "protected");

    // On an empty workspace there is no recipient either.
    ASSERT_EQ(sway.command("workspace 3"), 0);
    ASSERT_TRUE(waitFor([&] { return !focus.frontmost(); }));
    input.feed(letter("x"));
    monitor.refresh();
    int64_t total = 0;
    for (const auto& [key, stats] : monitor.rows()) total += stats.keys;
    EXPECT_EQ(total, 5);
}
