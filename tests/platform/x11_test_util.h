#pragma once

#include <cstdint>
#include <string>

#include <xcb/xcb.h>

namespace testsupport {

// A test's own X client that plays the window manager and its applications: windows with
// their properties, the root's active window and the input focus, a keyboard grab like a
// password prompt takes.
class X11Client {
public:
    explicit X11Client(const std::string& display);
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    xcb_atom_t atom(const char* name);
    // A mapped top-level window; the second form has its WM_CLASS before it is mapped.
    xcb_window_t window();
    xcb_window_t window(const std::string& instance, const std::string& klass);
    void text(xcb_window_t w, const char* property, const std::string& value, bool utf8 = true);
    void wmClass(xcb_window_t w, const std::string& instance, const std::string& klass);
    void pid(xcb_window_t w, uint32_t pid);
    // Names `w` active on the root and gives it the input focus; 0 names none.
    void activate(xcb_window_t w);
    void destroy(xcb_window_t w);
    bool grab(xcb_window_t w);
    void ungrab();
    // A round trip: the server has handled everything sent before, other clients' input
    // included, and written the resulting events to every client.
    void sync();

private:
    xcb_window_t create();

    xcb_connection_t* m_c;
    xcb_window_t m_root;
};

} // namespace testsupport
