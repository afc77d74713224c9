// Typing with xdotool on a private Xvfb reaches the X11 source as the monitor's events.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "input_test_util.h"
#include "platform/x11/x11_input.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using namespace testsupport::input;

namespace {

class X11Input : public ::testing::Test {
protected:
    X11Input() {
        testsupport::application();
        m_xvfb.emplace();
        m_display = m_xvfb->display();
    }

    bool attach(X11InputSource& source) {
        return source.attach([this](const KeyEvent& e) {
            m_events.push_back(e);
            if (e.type == event_type::disabledByTimeout || e.type == event_type::disabledByUserInput)
                m_disabled = true;
        });
    }

    void run(const std::vector<std::string>& args, const char* tool = "xdotool") {
        std::vector<std::string> argv{tool};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_EQ(testsupport::run(argv, nullptr, {"DISPLAY=" + m_display}), 0)
            << tool << " " << args.front();
    }

    // Events arrive asynchronously: wait for `count`, then a little longer for any that should not come.
    std::vector<Ev> collect(size_t count) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m_events.size() < count && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < settle)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::vector<Ev> out;
        for (const KeyEvent& e : m_events)
            out.push_back({e.type, e.keyCode, e.flags, e.characters, e.autorepeat});
        m_events.clear();
        return out;
    }

    SealedXkbEnv m_env;
    testsupport::ScopedEnv m_synthetic{"KEYGLIDE_ALLOW_SYNTHETIC", std::nullopt};
    std::optional<testsupport::Xvfb> m_xvfb;
    std::string m_display;
    std::vector<KeyEvent> m_events;
    bool m_disabled = false;
};

struct TypingRow {
    const char* name;
    std::vector<std::string> xdotool;
    std::vector<Ev> expected;
};

void PrintTo(const TypingRow& row, std::ostream* os) {
    *os << row.name;
}

const TypingRow typingRows[] = {
    {"letters with shift",
     {"key", "shift+h", "i"},
     {{fc, key_code::leftShift, lshift, ""},
      {kd, other, lshift, "H"},
      {fc, key_code::leftShift, 0, ""},
      {kd, other, 0, "i"}}},
    {"backspace and delete",
     {"key", "BackSpace", "Delete"},
     {{kd, key_code::back, 0, "\b"}, {kd, key_code::forwardDelete, 0, "\x7f"}}},
    {"ctrl+a",
     {"key", "ctrl+a"},
     {{fc, key_code::leftControl, lctrl, ""},
      {kd, other, lctrl, "\x01"},
      {fc, key_code::leftControl, 0, ""}}},
    {"tab, return, escape",
     {"key", "Tab", "Return", "Escape"},
     {{kd, key_code::tab, 0, "\t"}, {kd, key_code::enter, 0, "\r"}, {kd, key_code::escape, 0, "\x1b"}}},
    {"arrows and paging",
     {"key", "Left", "Right", "Up", "Down", "Home", "End", "Prior", "Next"},
     {{kd, key_code::left, 0, ""},
      {kd, key_code::right, 0, ""},
      {kd, key_code::up, 0, ""},
      {kd, key_code::down, 0, ""},
      {kd, key_code::home, 0, ""},
      {kd, key_code::end, 0, ""},
      {kd, key_code::pageUp, 0, ""},
      {kd, key_code::pageDown, 0, ""}}},
    // Caps Lock reports its presses only; the lock changes the letters.
    {"caps lock",
     {"key", "Caps_Lock", "a", "Caps_Lock", "a"},
     {{fc, key_code::capsLock, 0, ""},
      {kd, other, 0, "A"},
      {fc, key_code::capsLock, 0, ""},
      {kd, other, 0, "a"}}},
    // Xvfb does not repeat held keys: a second key-down stands in for the repeat.
    {"held key repeats",
     {"keydown", "a", "keydown", "a", "keyup", "a", "key", "b"},
     {{kd, other, 0, "a"}, R({kd, other, 0, "a"}), {kd, other, 0, "b"}}},
    {"modifiers in overlap",
     {"keydown", "shift", "keydown", "ctrl", "keyup", "shift", "keyup", "ctrl"},
     {{fc, key_code::leftShift, lshift, ""},
      {fc, key_code::leftControl, lshift | lctrl, ""},
      {fc, key_code::leftShift, lctrl, ""},
      {fc, key_code::leftControl, 0, ""}}},
    {"super and alt are commands",
     {"key", "super+a", "alt+F1"},
     {{fc, key_code::leftCommand, flag::command | flag::leftCommand, ""},
      {kd, other, flag::command | flag::leftCommand, "a"},
      {fc, key_code::leftCommand, 0, ""},
      {fc, key_code::leftOption, flag::command | flag::leftOption, ""},
      {kd, other, flag::command | flag::leftOption, ""},
      {fc, key_code::leftOption, 0, ""}}},
    {"left and right clicks",
     {"click", "1", "click", "2", "click", "3"},
     {{event_type::leftMouseDown, 0, 0, ""}, {event_type::rightMouseDown, 0, 0, ""}}},
};

class X11Typing : public X11Input, public ::testing::WithParamInterface<TypingRow> {};

TEST_P(X11Typing, TypedSequenceArrivesAsEvents) {
    const TypingRow& row = GetParam();
    X11InputSource source(m_display);
    ASSERT_TRUE(attach(source)) << errorName(source.error());
    run(row.xdotool);
    EXPECT_EQ(collect(row.expected.size()), row.expected);
    EXPECT_TRUE(source.isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Xdotool, X11Typing, ::testing::ValuesIn(typingRows), rowName<TypingRow>);

// XTEST input (xdotool) is synthetic, whatever the environment says: the monitor alone decides.
TEST_F(X11Input, XtestInputIsSynthetic) {
    for (auto [allow, expected] : {std::pair<const char*, int64_t>{nullptr, -1}, {"0", -1}, {"1", -1}}) {
        SCOPED_TRACE(allow ? allow : "unset");
        testsupport::ScopedEnv env("KEYGLIDE_ALLOW_SYNTHETIC", allow);
        X11InputSource source(m_display);
        std::vector<int64_t> states;
        ASSERT_TRUE(source.attach([&](const KeyEvent& e) { states.push_back(e.sourceState); }));
        run({"key", "a", "click", "1"});
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (states.size() < 2 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(states, (std::vector<int64_t>{expected, expected}));
    }
}

struct LayoutRow {
    const char* name;
    std::vector<std::string> setxkbmap;
    std::vector<std::string> xdotool; // keycodes, so the layout decides what they type
    std::vector<Ev> expected;
};

void PrintTo(const LayoutRow& row, std::ostream* os) {
    *os << row.name;
}

const LayoutRow layoutRows[] = {
    {"us",
     {"us"},
     {"key", "29", "52", "shift+11"},
     {{kd, other, 0, "y"},
      {kd, other, 0, "z"},
      {fc, key_code::leftShift, lshift, ""},
      {kd, other, lshift, "@"},
      {fc, key_code::leftShift, 0, ""}}},
    {"de",
     {"de"},
     {"key", "29", "52", "47", "108+24"},
     {{kd, other, 0, "z"},
      {kd, other, 0, "y"},
      {kd, other, 0, "ö"},
      {fc, key_code::rightOption, altgr, ""},
      {kd, other, altgr, "@"},
      {fc, key_code::rightOption, 0, ""}}},
    // The dead circumflex types nothing; the letter after it types the composed character.
    {"fr",
     {"fr"},
     {"key", "34", "26", "34", "65"},
     {{kd, other, 0, ""}, {kd, other, 0, "ê"}, {kd, other, 0, ""}, {kd, other, 0, "^"}}},
};

class X11Layouts : public X11Input, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(X11Layouts, KeycodesTypeTheLayoutsCharacters) {
    const LayoutRow& row = GetParam();
    run(row.setxkbmap, "setxkbmap");
    X11InputSource source(m_display);
    ASSERT_TRUE(attach(source)) << errorName(source.error());
    run(row.xdotool);
    EXPECT_EQ(collect(row.expected.size()), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Setxkbmap, X11Layouts, ::testing::ValuesIn(layoutRows), rowName<LayoutRow>);

TEST_F(X11Input, KeymapChangeWhileRunningTakesEffect) {
    X11InputSource source(m_display);
    ASSERT_TRUE(attach(source)) << errorName(source.error());
    // The server announces a change, not the keymap itself: the source reads the keymap when it
    // sees the change, so each change is given time to be seen before the next one.
    run({"key", "29"});
    EXPECT_EQ(collect(1), (std::vector<Ev>{{kd, other, 0, "y"}}));
    run({"de"}, "setxkbmap");
    collect(0);
    run({"key", "29"});
    EXPECT_EQ(collect(1), (std::vector<Ev>{{kd, other, 0, "z"}}));
    run({"fr"}, "setxkbmap");
    collect(0);
    run({"key", "34", "26"});
    EXPECT_EQ(collect(2), (std::vector<Ev>{{kd, other, 0, ""}, {kd, other, 0, "ê"}}));
}

// xdotool types a symbol of another layout group by locking that group around the key.
TEST_F(X11Input, LayoutGroupSwitchIsFollowed) {
    run({"-layout", "us,de"}, "setxkbmap");
    X11InputSource source(m_display);
    ASSERT_TRUE(attach(source)) << errorName(source.error());
    run({"key", "29", "odiaeresis", "29"});
    const std::vector<Ev> expected{{kd, other, 0, "y"}, {kd, other, 0, "ö"}, {kd, other, 0, "y"}};
    EXPECT_EQ(collect(expected.size()), expected);
}

TEST_F(X11Input, LostConnectionDisablesTheSource) {
    X11InputSource source(m_display);
    ASSERT_TRUE(attach(source)) << errorName(source.error());
    EXPECT_TRUE(source.isEnabled());
    m_xvfb.reset();
    auto got = collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, event_type::disabledByTimeout);
    EXPECT_TRUE(source.attached());
    EXPECT_FALSE(source.isEnabled());
    EXPECT_EQ(source.error(), InputError::connectionLost);
    source.detach();
    EXPECT_FALSE(source.attached());
}

TEST_F(X11Input, HandlerMayDetachWhileEventsAreDelivered) {
    X11InputSource source(m_display);
    int calls = 0;
    ASSERT_TRUE(source.attach([&](const KeyEvent&) {
        ++calls;
        source.detach();
    }));
    run({"key", "a", "b", "c"});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(source.attached());
    // It attaches again afterwards.
    ASSERT_TRUE(attach(source));
    run({"key", "d"});
    EXPECT_EQ(collect(1), (std::vector<Ev>{{kd, other, 0, "d"}}));
}

TEST_F(X11Input, NoDisplayFailsWithAReason) {
    X11InputSource source(":4097");
    EXPECT_FALSE(attach(source));
    EXPECT_FALSE(source.attached());
    EXPECT_FALSE(source.isEnabled());
    EXPECT_EQ(source.error(), InputError::noDisplay);
    EXPECT_FALSE(X11Permission(":4097").permitted());
    EXPECT_TRUE(X11Permission(m_display).permitted());
    EXPECT_EQ(X11Permission(m_display).request(), AccessRequest::granted);
}

} // namespace
