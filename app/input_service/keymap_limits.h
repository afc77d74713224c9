#pragma once

// What a client's keymap may ask of the service before it is compiled, and how many keymaps a
// client may have compiled. libxkbcommon makes its tables of keys as large as the highest key
// number, so one key numbered in the millions costs gigabytes; and a keymap that fails to compile
// in one way leaks a little of the library's memory, so the number compiled is bounded too.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

namespace keyglide::keymap_limits {

// evdev's key numbers go up to some 760; a keymap with keys far beyond is no keyboard's.
inline constexpr uint32_t maxKeycode = 0xffff;
// A compositor's keymap of several layouts is some 100 KB of text.
inline constexpr size_t maxText = 512 * 1024;
// Keymaps compiled for one connection in any minute, and for all connections together (a client
// that connects again starts no new count).
inline constexpr size_t perConnectionPerMinute = 16;
inline constexpr size_t perMinute = 64;

// False for a text over maxText, or one whose key codes section (xkb_keycodes) holds a number
// above maxKeycode. Comments and strings are skipped as the keymap parser skips them; numbers
// elsewhere (keysyms written in hexadecimal) are no key numbers.
bool acceptable(std::string_view text);

// Keymaps taken within the last minute; take() is false when one more would go over `limit`.
class Budget {
public:
    using Clock = std::chrono::steady_clock;
    explicit Budget(size_t limit) : m_limit(limit) {}
    bool allows(Clock::time_point now);
    void take(Clock::time_point now) { m_taken.push_back(now); }
    void clear() { m_taken.clear(); }

private:
    size_t m_limit;
    std::deque<Clock::time_point> m_taken;
};

} // namespace keyglide::keymap_limits
