#pragma once

#include "platform/platform.h"
#include "platform/x11/x11_focus.h"

namespace keyglide {

// Secure input while another client holds the keyboard grab, as the focus probe sees it on its
// connection; costs no request.
class X11KeyboardGrab : public SecureInput {
public:
    explicit X11KeyboardGrab(X11FocusProbe& focus) : m_focus(focus) {}
    bool active() override { return m_focus.keyboardGrabbed(); }
    bool connected() const { return m_focus.connected(); }

private:
    X11FocusProbe& m_focus;
};

} // namespace keyglide
