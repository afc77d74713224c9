#include "platform/translation.h"

#include <gtest/gtest.h>

namespace keyglide {
namespace {

using glide::Press;

KeyEvent down(int64_t code, uint64_t flags, std::string characters) {
    KeyEvent e;
    e.type = event_type::keyDown;
    e.keyCode = code;
    e.flags = flags;
    e.characters = std::move(characters);
    return e;
}

TEST(Translation, FirstMatchingRuleWins) {
    const int64_t other = key_code::other;
    struct Row {
        const char* name;
        KeyEvent event;
        Press press;
    };
    const Row rows[] = {
        {"Command-Backspace is a shortcut", down(key_code::back, flag::command, "\x7f"), Press::shortcut()},
        {"Control-A is a shortcut", down(other, flag::control, "\x01"), Press::shortcut()},
        {"Alt held counts as Command", down(other, flag::command | flag::leftCommand, "a"),
         Press::shortcut()},
        {"Backspace", down(key_code::back, 0, "\x08"), Press::back()},
        {"forward delete", down(key_code::forwardDelete, 0, "\x7f"), Press::forward()},
        {"Return", down(key_code::enter, 0, "\r"), Press::enter()},
        {"Tab is enter", down(key_code::tab, 0, "\t"), Press::enter()},
        {"keypad Enter", down(key_code::keypadEnter, 0, "\r"), Press::enter()},
        {"Escape is navigation", down(key_code::escape, 0, "\x1b"), Press::navigation()},
        {"Home", down(key_code::home, 0, ""), Press::navigation()},
        {"Page Down", down(key_code::pageDown, 0, ""), Press::navigation()},
        {"left arrow", down(key_code::left, 0, ""), Press::navigation()},
        {"up arrow", down(key_code::up, 0, ""), Press::navigation()},
        {"Backspace with Option stays back", down(key_code::back, flag::option, ""), Press::back()},
        {"Space is text", down(other, 0, " "), Press::text(" ")},
        {"a letter", down(other, 0, "a"), Press::text("a")},
        {"Shift gives the capital", down(other, flag::leftShift, "A"), Press::text("A")},
        {"Option-2 with a printable symbol is text", down(other, flag::option, "™"), Press::text("™")},
        {"AltGr-Q is the at sign", down(other, flag::option | flag::rightOption, "@"), Press::text("@")},
        {"composed e-acute is one character", down(other, 0, "e\u0301"), Press::text("e\u0301")},
        {"a family emoji is one character", down(other, 0, "👨‍👩‍👧"),
         Press::text("👨‍👩‍👧")},
        {"Option-E starting a dead key is a shortcut", down(other, flag::option, ""), Press::shortcut()},
        {"a dead key without Option", down(other, 0, ""), Press::dead()},
        {"F1's private-use character is dead", down(other, 0, "\uF704"), Press::dead()},
        {"private use with Option is a shortcut", down(other, flag::option, "\uF704"), Press::shortcut()},
        {"two characters are dead", down(other, 0, "ab"), Press::dead()},
        {"a control character is dead", down(other, 0, "\x01"), Press::dead()},
        {"a format character is dead", down(other, 0, "\u200B"), Press::dead()},
        {"text that is not UTF-8 is dead", down(other, 0, "\xff"), Press::dead()},
        {"Caps Lock as a key-down is dead", down(key_code::capsLock, 0, ""), Press::dead()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(translate(row.event), row.press);
    }
}

TEST(Translation, ModifierTable) {
    const std::pair<int64_t, uint64_t> table[] = {
        {56, 0x2},  {60, 0x4}, {59, 0x1},  {62, 0x2000},   {58, 0x20},
        {61, 0x40}, {55, 0x8}, {54, 0x10}, {63, 0x800000},
    };
    for (auto [code, bit] : table) {
        SCOPED_TRACE(code);
        EXPECT_EQ(modifierFlag(code), bit);
    }
    EXPECT_EQ(modifierFlag(key_code::capsLock), std::nullopt);
    EXPECT_EQ(modifierFlag(key_code::other), std::nullopt);
    EXPECT_EQ(modifierFlag(key_code::back), std::nullopt);
}

} // namespace
} // namespace keyglide
