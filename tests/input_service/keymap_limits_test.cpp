// What a client's keymap may ask of the service before it is compiled, on real keymaps of
// xkb-data, and the budget of keymaps a minute.

#include <gtest/gtest.h>

#include <string>

#include "input_service/keymap_limits.h"
#include "service_test_util.h"

using namespace keyglide;
using namespace keyglide::keymap_limits;

namespace {

std::string keymapOf(const char* layout) {
    XkbContextPtr context = quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    XkbKeymapPtr keymap = keymapFromNames(context.get(), {"evdev", "pc105", layout, "", ""});
    if (!keymap) return {};
    char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// The first key's number (AE01's, 10) written as `number`.
std::string withAE01(const std::string& keymap, const std::string& number) {
    std::string text = keymap;
    const size_t at = text.find("= 10;");
    return at == std::string::npos ? std::string() : text.replace(at, 5, "= " + number + ";");
}

TEST(KeymapLimits, KeyNumbersPastTheLimitAreRefusedWhereverTheKeymapWritesThem) {
    const std::string us = keymapOf("us");
    ASSERT_FALSE(us.empty());
    struct Row {
        const char* name;
        std::string text;
        bool acceptable;
    };
    const Row rows[] = {
        {"the us keymap", us, true},
        {"keymaps of several layouts and their keysyms in hexadecimal", keymapOf("us,ru,de,jp,ara"), true},
        {"the highest key number", withAE01(us, "65535"), true},
        {"the same in hexadecimal", withAE01(us, "0xffff"), true},
        {"one past it", withAE01(us, "65536"), false},
        {"one past it in hexadecimal", withAE01(us, "0x10000"), false},
        {"fifty million", withAE01(us, "50000000"), false},
        {"more digits than any integer holds", withAE01(us, std::string(40, '9')), false},
        {"a number past it in a comment", withAE01(us, "10; // 50000000\n"), true},
        {"a number past it in a # comment", withAE01(us, "10; # 50000000\n"), true},
        {"a number past it in a block comment", withAE01(us, "/* 50000000 */ 10"), true},
        {"the section's keyword in other letters", "XKB_KEYMAP { Xkb_Keycodes \"k\" { <A> = 50000000; }; };",
         false},
        {"a keycodes section of its own", "xkb_keycodes \"k\" { <A> = 9; <B> = 50000000; };", false},
        {"a keysym number in the symbols", "xkb_keymap { xkb_symbols { key <A> { [ 0x1000000 ] }; }; };",
         true},
        {"a section named like the keyword in a string",
         "xkb_keymap { xkb_symbols \"xkb_keycodes {\" { key <A> { [ 0x1000000 ] }; }; };", true},
        {"a text past its size", us + "//" + std::string(maxText, ' ') + "\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.text.empty());
        EXPECT_EQ(acceptable(row.text), row.acceptable);
    }
}

TEST(KeymapLimits, ABudgetTakesSoManyAMinute) {
    Budget budget(2);
    const Budget::Clock::time_point start{};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(budget.allows(start + std::chrono::seconds(i)));
        budget.take(start + std::chrono::seconds(i));
    }
    EXPECT_FALSE(budget.allows(start + std::chrono::seconds(59)));
    // A minute after the first, one more.
    EXPECT_TRUE(budget.allows(start + std::chrono::seconds(60)));
    budget.take(start + std::chrono::seconds(60));
    EXPECT_FALSE(budget.allows(start + std::chrono::seconds(60)));
}

} // namespace
