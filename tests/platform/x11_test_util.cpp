#include "x11_test_util.h"

#include <cstdlib>
#include <cstring>

namespace testsupport {

X11Client::X11Client(const std::string& display) {
    m_c = xcb_connect(display.c_str(), nullptr);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

X11Client::~X11Client() {
    xcb_disconnect(m_c);
}

xcb_atom_t X11Client::atom(const char* name) {
    auto* r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_atom_t a = r->atom;
    free(r);
    return a;
}

xcb_window_t X11Client::create() {
    xcb_window_t w = xcb_generate_id(m_c);
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 100, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    return w;
}

xcb_window_t X11Client::window() {
    xcb_window_t w = create();
    xcb_map_window(m_c, w);
    sync();
    return w;
}

xcb_window_t X11Client::window(const std::string& instance, const std::string& klass) {
    xcb_window_t w = create();
    wmClass(w, instance, klass);
    xcb_map_window(m_c, w);
    sync();
    return w;
}

void X11Client::text(xcb_window_t w, const char* property, const std::string& value, bool utf8) {
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom(property),
                        utf8 ? atom("UTF8_STRING") : xcb_atom_t{XCB_ATOM_STRING}, 8, uint32_t(value.size()),
                        value.data());
}

void X11Client::wmClass(xcb_window_t w, const std::string& instance, const std::string& klass) {
    std::string v = instance + '\0' + klass + '\0';
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(v.size()), v.data());
}

void X11Client::pid(xcb_window_t w, uint32_t pid) {
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
}

void X11Client::activate(xcb_window_t w) {
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32,
                        1, &w);
    if (w) xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    sync();
}

void X11Client::destroy(xcb_window_t w) {
    xcb_destroy_window(m_c, w);
    sync();
}

bool X11Client::grab(xcb_window_t w) {
    auto* r = xcb_grab_keyboard_reply(
        m_c, xcb_grab_keyboard(m_c, 1, w, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    free(r);
    return ok;
}

void X11Client::ungrab() {
    xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
    sync();
}

void X11Client::sync() {
    free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

} // namespace testsupport
