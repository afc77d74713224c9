#pragma once

#include <string>

#include <QObject>
#include <xcb/xcb.h>

#include "platform/platform.h"

class QSocketNotifier;

namespace keyglide {

// Another client holds the keyboard grab (a password prompt grabs it so nothing else sees the
// keys; raw input events keep flowing to us regardless). Seen as a FocusOut with mode NotifyGrab
// on the focused window, until focus comes back.
class X11KeyboardGrab : public QObject, public SecureInput {
    Q_OBJECT
public:
    explicit X11KeyboardGrab(const std::string& display = {}, QObject* parent = nullptr);
    ~X11KeyboardGrab() override;
    bool active() override;
    bool connected() const;

private:
    void readEvents();
    void follow(xcb_window_t window);
    void followActive();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_watched = 0;
    xcb_atom_t m_netActiveWindow = 0;
    bool m_grabbed = false;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace keyglide
