// Recorded evdev streams through real xkb-data keymaps and the compose table, to the monitor's events.

#include <gtest/gtest.h>

#include <ostream>

#include "evdev_test_util.h"
#include "platform/evdev/evdev_decoder.h"
#include "platform/evdev/evdev_keymap.h"
#include "support.h"
#include "testing/evemu_stream.h"

using namespace keyglide;
using namespace testsupport::input;

namespace {

// The machine's own keyboard settings, compose files and locale data must not leak in.
class SealedXkb : public ::testing::Test {
protected:
    SealedXkb() {
        m_context = quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        m_compose.reset(
            xkb_compose_table_new_from_locale(m_context.get(), "C.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS));
    }

    XkbKeymapPtr keymap(const std::string& layout, const std::string& variant = {}) {
        XkbKeymapPtr map = keymapFromNames(m_context.get(), {"evdev", "pc105", layout, variant, ""});
        EXPECT_TRUE(map) << layout;
        return map;
    }

    SealedXkbEnv m_env;
    XkbContextPtr m_context;
    XkbComposeTablePtr m_compose;
};

std::vector<Ev> decode(EvdevDecoder& decoder, const std::vector<input_event>& events) {
    std::vector<Ev> out;
    auto sink = [&](const KeyEvent& e) {
        out.push_back({e.type, e.keyCode, e.flags, e.characters, e.autorepeat});
        EXPECT_EQ(e.targetPid, 0);
    };
    for (const auto& e : events) decoder.feed(e, sink);
    return out;
}

struct StreamRow {
    const char* name;
    const char* file;
    const char* layout;
    std::vector<Ev> expected;
};

void PrintTo(const StreamRow& row, std::ostream* os) {
    *os << row.name;
}

const StreamRow streamRows[] = {
    {"us typing", "evdev/us-typing.evemu", "us", usTyping},
    {"fr dead keys",
     "evdev/fr-dead-keys.evemu",
     "fr",
     {
         {kd, other, 0, ""}, // dead circumflex
         {kd, other, 0, "ê"},
         {fc, key_code::leftShift, lshift, ""},
         {kd, other, lshift, ""}, // dead diaeresis
         {fc, key_code::leftShift, 0, ""},
         {kd, other, 0, "ë"},
         {kd, other, 0, ""},
         {kd, other, 0, "^"},
         {fc, key_code::rightOption, altgr, ""},
         {kd, other, altgr, "@"},
         {fc, key_code::rightOption, 0, ""},
         {kd, other, 0, ""},
         {kd, other, 0, "â"},
         {kd, other, 0, ""},
         {kd, other, 0, ""}, // "&" cannot follow the circumflex: the sequence types nothing
     }},
    {"de typing",
     "evdev/de-typing.evemu",
     "de",
     {
         {kd, other, 0, "z"},
         {kd, other, 0, "y"},
         {kd, other, 0, "ö"},
         {fc, key_code::rightOption, altgr, ""},
         {kd, other, altgr, "@"},
         {fc, key_code::rightOption, 0, ""},
         {kd, other, 0, ""}, // dead acute
         {kd, other, 0, "é"},
         {fc, key_code::leftShift, lshift, ""},
         {kd, other, lshift, "\""},
         {fc, key_code::leftShift, 0, ""},
     }},
};

class StreamTest : public SealedXkb, public ::testing::WithParamInterface<StreamRow> {};

TEST_P(StreamTest, RecordedStreamGivesEvents) {
    const StreamRow& row = GetParam();
    XkbTranslator translator(m_compose.get());
    translator.setKeymap(keymap(row.layout).get());
    EvdevDecoder decoder(translator, 1, false);
    auto events = parseEvemuEvents(testsupport::readFile(testsupport::dataPath(row.file)));
    ASSERT_FALSE(events.empty());
    std::vector<Ev> got = decode(decoder, events);
    EXPECT_EQ(got, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StreamTest, ::testing::ValuesIn(streamRows), rowName<StreamRow>);

TEST_F(SealedXkb, NamedKeysGetTheirCodesAndDeviceBits) {
    struct Row {
        const char* name;
        uint16_t key;
        uint32_t type;
        int64_t code;
        uint64_t flags; // while the key is down (flags-changed) or as it goes down (key-down)
    };
    const Row rows[] = {
        {"backspace", KEY_BACKSPACE, kd, key_code::back, 0},
        {"delete", KEY_DELETE, kd, key_code::forwardDelete, 0},
        {"return", KEY_ENTER, kd, key_code::enter, 0},
        {"tab", KEY_TAB, kd, key_code::tab, 0},
        {"keypad enter", KEY_KPENTER, kd, key_code::keypadEnter, 0},
        {"escape", KEY_ESC, kd, key_code::escape, 0},
        {"home", KEY_HOME, kd, key_code::home, 0},
        {"page up", KEY_PAGEUP, kd, key_code::pageUp, 0},
        {"end", KEY_END, kd, key_code::end, 0},
        {"page down", KEY_PAGEDOWN, kd, key_code::pageDown, 0},
        {"left", KEY_LEFT, kd, key_code::left, 0},
        {"right", KEY_RIGHT, kd, key_code::right, 0},
        {"down", KEY_DOWN, kd, key_code::down, 0},
        {"up", KEY_UP, kd, key_code::up, 0},
        {"caps lock", KEY_CAPSLOCK, fc, key_code::capsLock, 0},
        {"left shift", KEY_LEFTSHIFT, fc, key_code::leftShift, flag::leftShift},
        {"right shift", KEY_RIGHTSHIFT, fc, key_code::rightShift, flag::rightShift},
        {"left ctrl", KEY_LEFTCTRL, fc, key_code::leftControl, flag::control | flag::leftControl},
        {"right ctrl", KEY_RIGHTCTRL, fc, key_code::rightControl, flag::control | flag::rightControl},
        {"left alt", KEY_LEFTALT, fc, key_code::leftOption, flag::command | flag::leftOption},
        // On us the right Alt is an Alt: a Command for shortcuts, on the Option key.
        {"right alt on us", KEY_RIGHTALT, fc, key_code::rightOption, flag::command | flag::rightOption},
        {"left super", KEY_LEFTMETA, fc, key_code::leftCommand, flag::command | flag::leftCommand},
        {"right super", KEY_RIGHTMETA, fc, key_code::rightCommand, flag::command | flag::rightCommand},
        {"letter", KEY_A, kd, other, 0},
        {"function key", KEY_F5, kd, other, 0},
        {"num lock", KEY_NUMLOCK, fc, other, 0},
    };
    XkbTranslator translator(m_compose.get());
    translator.setKeymap(keymap("us").get());
    EvdevDecoder decoder(translator, 1, false);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto got = decode(decoder, taps({{row.key, 1}}));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].type, row.type);
        EXPECT_EQ(got[0].code, row.code);
        EXPECT_EQ(got[0].flags, row.flags);
        auto up = decode(decoder, taps({{row.key, 0}}));
        // Modifiers report their release with the flags after it; Caps Lock and other keys do not.
        if (row.type == fc && row.code != key_code::capsLock) {
            ASSERT_EQ(up.size(), 1u);
            EXPECT_EQ(up[0].flags, 0u);
        } else {
            EXPECT_TRUE(up.empty());
        }
        // Caps Lock locks: press it a second time so the next row starts unlocked.
        if (row.key == KEY_CAPSLOCK) decode(decoder, taps({{KEY_CAPSLOCK, 1}, {KEY_CAPSLOCK, 0}}));
    }
}

TEST_F(SealedXkb, LostEventsAreResyncedFromTheDevice) {
    XkbTranslator translator(m_compose.get());
    translator.setKeymap(keymap("us").get());
    // After the loss the device says H is down and Shift is not.
    int queries = 0;
    EvdevDecoder decoder(translator, 1, false, [&] {
        ++queries;
        return std::vector<uint16_t>{KEY_H};
    });
    auto got = decode(decoder,
                      parseEvemuEvents(testsupport::readFile(testsupport::dataPath("evdev/dropped.evemu"))));
    EXPECT_EQ(queries, 1);
    const std::vector<Ev> expected{
        {fc, key_code::leftShift, lshift, ""},
        {fc, key_code::leftShift, 0, ""}, // released during the loss
        {kd, other, 0, "h"},              // pressed during the loss, and without Shift
        {kd, other, 0, "i"},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(SealedXkb, MouseButtonsLeftAndRightOnly) {
    XkbTranslator translator(m_compose.get());
    translator.setKeymap(keymap("us").get());
    EvdevDecoder decoder(translator, 2, false);
    auto got = decode(
        decoder, parseEvemuEvents(testsupport::readFile(testsupport::dataPath("evdev/mouse-clicks.evemu"))));
    const std::vector<Ev> expected{{event_type::leftMouseDown, 0, 0, ""},
                                   {event_type::rightMouseDown, 0, 0, ""}};
    EXPECT_EQ(got, expected);
}

// Synthetic devices are marked whatever the environment says: the monitor alone decides.
TEST_F(SealedXkb, SyntheticDevicesAreMarked) {
    testsupport::ScopedEnv allow("KEYGLIDE_ALLOW_SYNTHETIC", "1");
    struct Row {
        const char* name;
        bool synthetic;
        int64_t sourceState;
    };
    const Row rows[] = {
        {"real keyboard", false, 1},
        {"virtual keyboard", true, -1},
    };
    XkbTranslator translator(m_compose.get());
    translator.setKeymap(keymap("us").get());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EvdevDecoder decoder(translator, 3, row.synthetic);
        std::vector<int64_t> states;
        for (const auto& e : taps({{KEY_A, 1}, {KEY_A, 0}, {BTN_LEFT, 1}, {BTN_LEFT, 0}}))
            decoder.feed(e, [&](const KeyEvent& k) { states.push_back(k.sourceState); });
        EXPECT_EQ(states, (std::vector<int64_t>{row.sourceState, row.sourceState}));
    }
}

TEST_F(SealedXkb, KeyboardsShareModifiersAndAnUnpluggedOneReleasesItsKeys) {
    XkbTranslator translator(m_compose.get());
    translator.setKeymap(keymap("us").get());
    EvdevDecoder external(translator, 1, false);
    EvdevDecoder laptop(translator, 2, false);
    std::vector<Ev> got;
    auto sink = [&](const KeyEvent& e) {
        got.push_back({e.type, e.keyCode, e.flags, e.characters, e.autorepeat});
    };
    for (const auto& e : taps({{KEY_LEFTSHIFT, 1}})) external.feed(e, sink);
    for (const auto& e : taps({{KEY_A, 1}, {KEY_A, 0}})) laptop.feed(e, sink);
    // The same key down on both is a second press, not a repeat.
    for (const auto& e : taps({{KEY_B, 1}})) external.feed(e, sink);
    for (const auto& e : taps({{KEY_B, 1}})) laptop.feed(e, sink);
    external.releaseAll(sink);
    for (const auto& e : taps({{KEY_B, 0}, {KEY_A, 1}})) laptop.feed(e, sink);
    const std::vector<Ev> expected{
        {fc, key_code::leftShift, lshift, ""},
        {kd, other, lshift, "A"},
        {kd, other, lshift, "B"},
        {kd, other, lshift, "B"},
        {fc, key_code::leftShift, 0, ""},
        {kd, other, 0, "a"},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(SealedXkb, NewKeymapKeepsHeldModifiers) {
    XkbTranslator translator(m_compose.get());
    translator.setKeymap(keymap("us").get());
    EvdevDecoder decoder(translator, 1, false);
    auto first = decode(decoder, taps({{KEY_LEFTSHIFT, 1}, {KEY_Y, 1}, {KEY_Y, 0}}));
    translator.setKeymap(keymap("de").get());
    auto second = decode(decoder, taps({{KEY_Y, 1}, {KEY_Y, 0}, {KEY_LEFTSHIFT, 0}, {KEY_Y, 1}}));
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[1].chars, "Y");
    const std::vector<Ev> expected{
        {kd, other, lshift, "Z"}, {fc, key_code::leftShift, 0, ""}, {kd, other, 0, "z"}};
    EXPECT_EQ(second, expected);
}

// A key held while a keymap arrives whose highest keycode is below it: the new keymap has no such
// key, so the key is forgotten rather than held for ever, and nothing reads past the code tables.
TEST_F(SealedXkb, HeldKeysANewKeymapLacksAreForgotten) {
    XkbTranslator translator(m_compose.get());
    translator.setKeymap(keymap("us").get());
    EvdevDecoder decoder(translator, 1, false);
    const auto held = decode(decoder, taps({{KEY_RIGHTCTRL, 1}, {KEY_LEFTSHIFT, 1}}));
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].flags, flag::rightControl | flag::control | lshift);

    const std::string text = testsupport::readFile(testsupport::dataPath("xkb/three-keys.xkb"));
    XkbKeymapPtr small(xkb_keymap_new_from_string(m_context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                  XKB_KEYMAP_COMPILE_NO_FLAGS));
    ASSERT_TRUE(small);
    ASSERT_LT(xkb_keymap_max_keycode(small.get()), KEY_RIGHTCTRL + 8u);
    translator.setKeymap(small.get());
    const std::vector<Ev> typed{
        {kd, other, lshift, "A"}, {fc, key_code::leftShift, 0, ""}, {kd, other, 0, "a"}};
    EXPECT_EQ(
        decode(
            decoder,
            taps({{KEY_A, 1}, {KEY_A, 0}, {KEY_RIGHTCTRL, 0}, {KEY_LEFTSHIFT, 0}, {KEY_A, 1}, {KEY_A, 0}})),
        typed);
    EXPECT_EQ(translator.downKeys(1), std::vector<xkb_keycode_t>{});

    // Back on the full keymap, the forgotten key is not down either.
    translator.setKeymap(keymap("us").get());
    EXPECT_EQ(decode(decoder, taps({{KEY_B, 1}})), (std::vector<Ev>{{kd, other, 0, "b"}}));
}

TEST_F(SealedXkb, ComposeTableFallsBackToCUtf8) {
    struct Row {
        const char* name;
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
    };
    const Row rows[] = {
        {"LC_ALL wins", "fr_FR.UTF-8", "xx_XX.UTF-8", nullptr},
        {"LC_CTYPE next", nullptr, "de_DE.UTF-8", "xx_XX.UTF-8"},
        {"locale without a table", "xx_XX.UTF-8", nullptr, nullptr},
        {"nothing set", nullptr, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv all("LC_ALL", row.lcAll);
        testsupport::ScopedEnv ctype("LC_CTYPE", row.lcCtype);
        testsupport::ScopedEnv lang("LANG", row.lang);
        const char* expected = row.lcAll ? row.lcAll : row.lcCtype ? row.lcCtype : row.lang ? row.lang : "C";
        EXPECT_EQ(composeLocale(), expected);
        XkbComposeTablePtr table = composeTableForLocale(m_context.get());
        ASSERT_TRUE(table);
        XkbTranslator translator(table.get());
        translator.setKeymap(keymap("fr").get());
        EvdevDecoder decoder(translator, 1, false);
        auto got = decode(decoder, taps({{KEY_LEFTBRACE, 1}, {KEY_LEFTBRACE, 0}, {KEY_E, 1}}));
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].chars, "ê");
    }
}

TEST(EvemuStream, ParsesEventLinesAndSkipsTheRest) {
    auto events = parseEvemuEvents("# EVEMU 1.3\nN: keyboard\nE: 12.000345 0001 001e 1\t# KEY_A\n"
                                   "E: broken\nE: 12.000345 0000 0000 0\nE: 13.5 0001 001e -1\n");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].input_event_sec, 12);
    EXPECT_EQ(events[0].input_event_usec, 345);
    EXPECT_EQ(events[0].type, EV_KEY);
    EXPECT_EQ(events[0].code, KEY_A);
    EXPECT_EQ(events[0].value, 1);
    EXPECT_EQ(events[1].type, EV_SYN);
    EXPECT_EQ(events[2].value, -1);
}

} // namespace
