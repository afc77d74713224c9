#include "evdev_keymap.h"

namespace keyglide {

namespace {

const char* orNull(const std::string& s) {
    return s.empty() ? nullptr : s.c_str();
}

} // namespace

XkbKeymapPtr keymapFromNames(xkb_context* context, const KeymapNames& names) {
    xkb_rule_names rmlvo{orNull(names.rules), orNull(names.model), orNull(names.layout),
                         orNull(names.variant), orNull(names.options)};
    return XkbKeymapPtr(xkb_keymap_new_from_names(context, &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

XkbKeymapPtr keymapFromText(xkb_context* context, std::string_view text) {
    // The compositor's text may end in NUL bytes; the library wants the text alone.
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    if (text.empty()) return nullptr;
    return XkbKeymapPtr(xkb_keymap_new_from_buffer(context, text.data(), text.size(),
                                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

} // namespace keyglide
