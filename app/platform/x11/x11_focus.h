#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "platform/platform.h"

class QSocketNotifier;

namespace keyglide {

// The focused application of an X11 session, from the window manager's _NET_ACTIVE_WINDOW, and
// whether another client holds the keyboard grab. Both are kept from the server's events (a
// change of the root's active window, of the active window's own properties, its destruction,
// its focus changes), so that asking costs no request: only the events already received are read
// first. Has its own X connection, served on the Qt main loop.
class X11FocusProbe : public FocusProbe {
    Q_OBJECT
public:
    // Turns a WM_CLASS class into a desktop-file id (the desktop entries live elsewhere).
    using ClassResolver = std::function<std::string(const std::string& windowClass)>;

    // An empty display name means $DISPLAY.
    explicit X11FocusProbe(const std::string& display = {}, ClassResolver resolver = {},
                           QObject* parent = nullptr);
    ~X11FocusProbe() override;

    std::optional<FrontApplication> frontmost() override;
    // True when connected and the window manager publishes the active window.
    bool available() const override;
    bool connected() const;
    // Another client grabbed the keyboard (a password prompt does, so that nothing else sees the
    // keys; raw input events keep flowing to us regardless): a FocusOut with mode NotifyGrab on
    // the active window or the root, until the focus comes back or another window is active.
    bool keyboardGrabbed();

private:
    void catchUp();
    void readEvents();
    void pass(xcb_generic_event_t* first, bool& changed);
    void follow(xcb_window_t window);
    void readProperties();
    void checkSupport();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_active = 0;               // the window followed: its events are selected
    std::optional<FrontApplication> m_front; // of m_active; none once it is gone
    bool m_grabbed = false;
    bool m_supported = false; // rechecked when the root's properties change
    bool m_reading = false;
    std::optional<std::chrono::steady_clock::time_point> m_lastRead; // by a question
    ClassResolver m_resolver;
    QSocketNotifier* m_notifier = nullptr;
    xcb_atom_t m_netActiveWindow = 0, m_netSupported = 0, m_netWmPid = 0, m_gtkApplicationId = 0,
               m_kdeDesktopFile = 0;
};

} // namespace keyglide
