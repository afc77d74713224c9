#pragma once

// Small xcb helpers the focus probe and the grab watch share. Every reply's error is checked, so
// a window that vanished mid-query (BadWindow) just yields nothing.

#include <cstdlib>
#include <optional>
#include <string>

#include <xcb/xcb.h>

namespace keyglide::x11 {

// Connects to `display` (the environment's when empty) and sets `root` to its screen's root
// window; null when the server cannot be reached.
inline xcb_connection_t* connectToScreen(const std::string& display, xcb_window_t& root) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    root = it.data->root;
    return c;
}

inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::char_traits<char>::length(name)), name), nullptr);
    xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

struct Property {
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    std::string bytes;
};

inline xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t atom) {
    return xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
}

// None when the window is gone or the property is not set.
inline std::optional<Property> takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, &error);
    std::free(error);
    if (!r) return std::nullopt;
    std::optional<Property> p;
    if (r->type != XCB_ATOM_NONE) {
        p.emplace();
        p->type = r->type;
        p->format = r->format;
        p->bytes.assign(static_cast<const char*>(xcb_get_property_value(r)),
                        static_cast<size_t>(xcb_get_property_value_length(r)));
    }
    std::free(r);
    return p;
}

inline std::optional<uint32_t> firstCardinal(const std::optional<Property>& p) {
    if (!p || p->format != 32 || p->bytes.size() < 4) return std::nullopt;
    uint32_t v = 0;
    std::char_traits<char>::copy(reinterpret_cast<char*>(&v), p->bytes.data(), 4);
    return v;
}

// The window the window manager names active; 0 when none.
inline xcb_window_t activeWindow(xcb_connection_t* c, xcb_window_t root, xcb_atom_t netActiveWindow) {
    return firstCardinal(takeProperty(c, askProperty(c, root, netActiveWindow))).value_or(0);
}

} // namespace keyglide::x11
