#pragma once

#include <functional>
#include <string>

#include <xcb/xcb.h>

#include "platform/platform.h"

class QSocketNotifier;

namespace keyglide {

// The focused application of an X11 session, from the window manager's _NET_ACTIVE_WINDOW.
// Has its own X connection, served on the Qt main loop.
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

private:
    void readEvents();
    xcb_window_t activeWindow();
    void checkSupport() const;

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_active = 0;
    mutable bool m_supported = false; // rechecked until the window manager shows up
    ClassResolver m_resolver;
    QSocketNotifier* m_notifier = nullptr;
    xcb_atom_t m_netActiveWindow = 0, m_netSupported = 0, m_netWmPid = 0, m_gtkApplicationId = 0,
               m_kdeDesktopFile = 0;
};

} // namespace keyglide
