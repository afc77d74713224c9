#pragma once

// Keymaps for the evdev backend: from the compositor's keymap text, or compiled from RMLVO names.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/xkb/xkb_translator.h"

class QDBusConnection;
class QSocketNotifier;

namespace keyglide {

struct KeymapNames {
    std::string rules; // empty: the library's default ("evdev")
    std::string model;
    std::string layout;
    std::string variant;
    std::string options;
};

// Null when the names do not compile.
XkbKeymapPtr keymapFromNames(xkb_context* context, const KeymapNames& names);
// The text form a compositor sends (XKB_KEYMAP_FORMAT_TEXT_V1); null when it does not compile.
XkbKeymapPtr keymapFromText(xkb_context* context, std::string_view text);

} // namespace keyglide

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_keyboard;

namespace keyglide {

// The keymap of the running Wayland compositor, read over a connection of our own (the keymap
// event of a wl_keyboard). Keeps the connection so that later keymaps (layout changes) arrive.
class WaylandKeymap {
public:
    WaylandKeymap();
    ~WaylandKeymap();
    WaylandKeymap(const WaylandKeymap&) = delete;
    WaylandKeymap& operator=(const WaylandKeymap&) = delete;

    // Connects to WAYLAND_DISPLAY and waits for the first keymap; false when there is none.
    bool connect();
    // The connection's fd, to watch for later keymaps; -1 when not connected.
    int fd() const;
    // Reads what arrived; true when a new keymap text is waiting in takeText(). False from
    // connected() afterwards means the compositor went away.
    bool dispatch();
    bool connected() const { return m_display != nullptr; }
    std::string takeText() { return std::move(m_text); }

    // Filled in by the protocol listeners.
    ::wl_display* m_display = nullptr;
    ::wl_registry* m_registry = nullptr;
    ::wl_seat* m_seat = nullptr;
    ::wl_keyboard* m_keyboard = nullptr;
    std::string m_text;
    bool m_fresh = false;
};

// The system's keyboard settings from org.freedesktop.locale1 (X11Layout, X11Model, X11Variant,
// X11Options); empty layout when the service cannot be asked. Asked on the system bus, or on `bus`.
KeymapNames locale1KeymapNames();
KeymapNames locale1KeymapNames(const QDBusConnection& bus);

} // namespace keyglide

namespace keyglide {

// The keymap this session types with: the compositor's when there is a Wayland display (and each
// later one it sends), else the system's settings from locale1, else XKB_DEFAULT_* from the
// environment.
class SessionKeymap {
public:
    using Changed = std::function<void(xkb_keymap*)>;
    SessionKeymap() = default;
    ~SessionKeymap();
    SessionKeymap(const SessionKeymap&) = delete;
    SessionKeymap& operator=(const SessionKeymap&) = delete;

    // The first keymap; null when none compiles. `changed` is told of each later one the
    // compositor sends, on the main loop.
    XkbKeymapPtr load(xkb_context* context, Changed changed);
    // Stops following the compositor.
    void reset();
    // Where the keymap came from: "compositor", "locale1" or "environment".
    const std::string& origin() const { return m_origin; }

private:
    void readWayland();

    xkb_context* m_context = nullptr;
    Changed m_changed;
    std::string m_origin;
    std::unique_ptr<WaylandKeymap> m_wayland;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace keyglide
