#include "evdev_keymap.h"

#include <cstdlib>

#include <QObject>
#include <QSocketNotifier>

namespace keyglide {

SessionKeymap::~SessionKeymap() {
    reset();
}

XkbKeymapPtr SessionKeymap::load(xkb_context* context, Changed changed) {
    reset();
    m_context = context;
    m_changed = std::move(changed);
    // The compositor's keymap is what the user types with; the system's settings and the
    // environment's XKB_DEFAULT_* come after it.
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    if (waylandDisplay && *waylandDisplay) {
        auto wayland = std::make_unique<WaylandKeymap>();
        if (wayland->connect()) {
            if (XkbKeymapPtr keymap = keymapFromText(context, wayland->takeText())) {
                m_origin = "compositor";
                m_wayland = std::move(wayland);
                m_notifier = new QSocketNotifier(m_wayland->fd(), QSocketNotifier::Read);
                QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier,
                                 [this] { readWayland(); });
                return keymap;
            }
        }
    }
    KeymapNames names = locale1KeymapNames();
    if (!names.layout.empty()) {
        if (XkbKeymapPtr keymap = keymapFromNames(context, names)) {
            m_origin = "locale1";
            return keymap;
        }
    }
    // Empty names: the library takes XKB_DEFAULT_* from the environment, else its defaults.
    if (XkbKeymapPtr keymap = keymapFromNames(context, {})) {
        m_origin = "environment";
        return keymap;
    }
    return nullptr;
}

void SessionKeymap::reset() {
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
    }
    m_notifier = nullptr;
    m_wayland.reset();
    m_changed = nullptr;
    m_origin.clear();
}

void SessionKeymap::readWayland() {
    if (!m_wayland) return;
    if (m_wayland->dispatch()) {
        if (XkbKeymapPtr keymap = keymapFromText(m_context, m_wayland->takeText())) {
            Changed changed = m_changed; // the listener may reset this
            if (changed) changed(keymap.get());
        }
    }
    if (m_wayland && !m_wayland->connected()) {
        // The compositor went away; the keymap in use stays.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
        m_wayland.reset();
    }
}

} // namespace keyglide
