#pragma once

// evdev streams for the decoder, and what the recorded ones under tests/data/evdev type.

#include <initializer_list>
#include <linux/input.h>
#include <utility>
#include <vector>

#include "input_test_util.h"

namespace testsupport::input {

inline input_event key(uint16_t code, int32_t value) {
    input_event e{};
    e.type = EV_KEY;
    e.code = code;
    e.value = value;
    return e;
}

inline input_event syn() {
    input_event e{};
    e.type = EV_SYN;
    e.code = SYN_REPORT;
    return e;
}

// Presses and releases each key in its own frame.
inline std::vector<input_event> taps(std::initializer_list<std::pair<uint16_t, int32_t>> rows) {
    std::vector<input_event> events;
    for (auto [code, value] : rows) {
        events.push_back(key(code, value));
        events.push_back(syn());
    }
    return events;
}

// evdev/us-typing.evemu on the us layout, event by event.
inline const std::vector<Ev> usTyping = {
    {fc, key_code::leftShift, lshift, ""},
    {kd, other, lshift, "H"},
    {fc, key_code::leftShift, 0, ""},
    {kd, other, 0, "i"},
    {kd, key_code::back, 0, "\b"},
    {fc, key_code::leftControl, lctrl, ""},
    {kd, other, lctrl, "\x01"},
    {fc, key_code::leftControl, 0, ""},
    {kd, key_code::tab, 0, "\t"},
    {kd, key_code::escape, 0, "\x1b"},
    {kd, key_code::left, 0, ""},
    {kd, key_code::right, 0, ""},
    {kd, key_code::up, 0, ""},
    {kd, key_code::down, 0, ""},
    // Caps Lock reports its presses only, and each one toggles the letters' case.
    {fc, key_code::capsLock, 0, ""},
    {kd, other, 0, "A"},
    {fc, key_code::capsLock, 0, ""},
    {kd, other, 0, "a"},
    // A held key: the first press, then repeats flagged as such.
    {kd, other, 0, "a"},
    R({kd, other, 0, "a"}),
    R({kd, other, 0, "a"}),
    // Shift, then right Ctrl while Shift stays down; the held Shift's repeat is no event.
    {fc, key_code::leftShift, lshift, ""},
    {fc, key_code::rightControl, lshift | flag::control | flag::rightControl, ""},
    {fc, key_code::leftShift, flag::control | flag::rightControl, ""},
    {fc, key_code::rightControl, 0, ""},
    {fc, key_code::leftCommand, flag::command | flag::leftCommand, ""},
    {kd, other, flag::command | flag::leftCommand, "a"},
    {fc, key_code::leftCommand, 0, ""},
    {fc, key_code::leftOption, flag::command | flag::leftOption, ""},
    {kd, other, flag::command | flag::leftOption, ""}, // F1 types nothing
    {fc, key_code::leftOption, 0, ""},
    {kd, key_code::forwardDelete, 0, "\x7f"},
    {kd, other, 0, " "},
};

// How many of them come before the held key.
constexpr size_t usTypingBeforeTheHeldKey = 18;

} // namespace testsupport::input
