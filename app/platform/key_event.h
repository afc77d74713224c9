#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace keyglide {

// Input events in the vocabulary the monitor's translation speaks. Backends convert their own
// codes (X11 keycodes, evdev KEY_*) into these before anything else sees an event.
namespace event_type {
constexpr uint32_t leftMouseDown = 1;
constexpr uint32_t rightMouseDown = 3;
constexpr uint32_t keyDown = 10;
constexpr uint32_t flagsChanged = 12;
// The source stopped delivering (connection lost, device access revoked).
constexpr uint32_t disabledByTimeout = 0xFFFFFFFEu;
constexpr uint32_t disabledByUserInput = 0xFFFFFFFFu;
} // namespace event_type

namespace key_code {
constexpr int64_t back = 51;
constexpr int64_t forwardDelete = 117;
constexpr int64_t enter = 36;
constexpr int64_t tab = 48;
constexpr int64_t keypadEnter = 76;
constexpr int64_t escape = 53;
constexpr int64_t home = 115;
constexpr int64_t pageUp = 116;
constexpr int64_t end = 119;
constexpr int64_t pageDown = 121;
constexpr int64_t left = 123;
constexpr int64_t right = 124;
constexpr int64_t down = 125;
constexpr int64_t up = 126;
constexpr int64_t capsLock = 57;
constexpr int64_t leftShift = 56;
constexpr int64_t rightShift = 60;
constexpr int64_t leftControl = 59;
constexpr int64_t rightControl = 62;
constexpr int64_t leftOption = 58;  // left Alt
constexpr int64_t rightOption = 61; // right Alt, AltGr
constexpr int64_t leftCommand = 55; // left Super
constexpr int64_t rightCommand = 54;
constexpr int64_t function = 63;
// Every other key gets a code none of the tables holds.
constexpr int64_t other = 1000;
} // namespace key_code

namespace flag {
constexpr uint64_t control = 0x40000;
constexpr uint64_t option = 0x80000;
constexpr uint64_t command = 0x100000;
// Device bits, set while that particular modifier key is down.
constexpr uint64_t leftShift = 0x2;
constexpr uint64_t rightShift = 0x4;
constexpr uint64_t leftControl = 0x1;
constexpr uint64_t rightControl = 0x2000;
constexpr uint64_t leftOption = 0x20;
constexpr uint64_t rightOption = 0x40;
constexpr uint64_t leftCommand = 0x8;
constexpr uint64_t rightCommand = 0x10;
constexpr uint64_t function = 0x800000;
} // namespace flag

// The device bit of a modifier key, set while that key is down; none for every other key.
constexpr std::optional<uint64_t> modifierFlag(int64_t keyCode) {
    switch (keyCode) {
    case key_code::leftShift:
        return flag::leftShift;
    case key_code::rightShift:
        return flag::rightShift;
    case key_code::leftControl:
        return flag::leftControl;
    case key_code::rightControl:
        return flag::rightControl;
    case key_code::leftOption:
        return flag::leftOption;
    case key_code::rightOption:
        return flag::rightOption;
    case key_code::leftCommand:
        return flag::leftCommand;
    case key_code::rightCommand:
        return flag::rightCommand;
    case key_code::function:
        return flag::function;
    default:
        return std::nullopt;
    }
}

struct KeyEvent {
    uint32_t type = 0;
    int64_t keyCode = 0;
    uint64_t flags = 0;
    bool autorepeat = false;
    int64_t sourceState = 0; // -1: synthetic input posted by software
    int64_t targetPid = 0;   // 0: unknown
    std::string characters;  // what the key types with the current layout, after compose (UTF-8)
};

} // namespace keyglide
