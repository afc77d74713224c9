#pragma once

// Keymaps for the evdev backend: from the compositor's keymap text, or compiled from RMLVO names.

#include <string>
#include <string_view>

#include "platform/evdev/xkb_translator.h"

namespace keyglide {

struct KeymapNames {
    std::string rules; // empty: the library's default ("evdev")
    std::string model;
    std::string layout;
    std::string variant;
    std::string options;
};

// Null when the names do not compile.
XkbKeymapPtr keymapFromNames(xkb_context* context, const KeymapNames& names);
// The text form a compositor sends (XKB_KEYMAP_FORMAT_TEXT_V1); null when it does not compile.
XkbKeymapPtr keymapFromText(xkb_context* context, std::string_view text);

} // namespace keyglide
