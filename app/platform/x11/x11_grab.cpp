#include "x11_grab.h"

#include <QSocketNotifier>

#include "x11_focus_util.h"

namespace keyglide {

X11KeyboardGrab::X11KeyboardGrab(const std::string& display, QObject* parent) : QObject(parent) {
    m_connection = x11::connectToScreen(display, m_root);
    if (!m_connection) return;
    m_netActiveWindow = x11::internAtom(m_connection, "_NET_ACTIVE_WINDOW");
    // The root sees the grab when the focus is PointerRoot or on the root itself.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    follow(x11::activeWindow(m_connection, m_root, m_netActiveWindow));
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11KeyboardGrab::readEvents);
}

X11KeyboardGrab::~X11KeyboardGrab() {
    delete m_notifier;
    if (m_connection) xcb_disconnect(m_connection);
}

bool X11KeyboardGrab::connected() const {
    return m_connection && !xcb_connection_has_error(m_connection);
}

bool X11KeyboardGrab::active() {
    if (!connected()) return false;
    // Events already on the wire count before the answer, and the window watched is the one
    // active now even when its change notice has not come in yet.
    readEvents();
    if (connected()) followActive();
    return m_grabbed;
}

void X11KeyboardGrab::follow(xcb_window_t window) {
    if (window == m_watched) return;
    if (m_watched != 0) {
        // Event masks are per client: this clears only our selection.
        const uint32_t none = 0;
        xcb_change_window_attributes(m_connection, m_watched, XCB_CW_EVENT_MASK, &none);
    }
    m_watched = window;
    if (window != 0) {
        const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    }
    // A round trip: once this returns, the server tells us of a grab that comes after it.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void X11KeyboardGrab::readEvents() {
    bool activeChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        switch (event->response_type & 0x7f) {
        case XCB_FOCUS_OUT: {
            auto* focus = reinterpret_cast<xcb_focus_out_event_t*>(event);
            if ((focus->event == m_watched || focus->event == m_root) && focus->mode == XCB_NOTIFY_MODE_GRAB)
                m_grabbed = true;
            break;
        }
        case XCB_FOCUS_IN: {
            auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
            // The ungrab, or focus moved on in the normal way: either ends the prompt.
            if ((focus->event == m_watched || focus->event == m_root) &&
                focus->mode != XCB_NOTIFY_MODE_WHILE_GRABBED)
                m_grabbed = false;
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == m_root && notify->atom == m_netActiveWindow) activeChanged = true;
            break;
        }
        default:
            break;
        }
        std::free(event);
    }
    if (!connected()) {
        if (m_notifier) m_notifier->setEnabled(false);
        m_grabbed = false;
        return;
    }
    if (activeChanged) followActive();
}

void X11KeyboardGrab::followActive() {
    xcb_window_t now = x11::activeWindow(m_connection, m_root, m_netActiveWindow);
    if (now == m_watched) return;
    // The ungrab would be told to a window we no longer watch; a prompt that takes the focus
    // itself is caught by its application id instead.
    m_grabbed = false;
    follow(now);
}

} // namespace keyglide
