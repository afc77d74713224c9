#pragma once

// Which keyboard layout is active, as the desktop knows it. Evdev sees the keys but not the
// layout switch, which happens in the compositor; these sources ask the compositor.
//
// Header only, with a callback in place of a signal: the sources live in the desktop and the
// D-Bus libraries, which do not link each other.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QObject>

namespace keyglide {

struct ActiveLayout {
    std::optional<uint32_t> index; // into the keymap's layouts, when the desktop says
    std::string name;              // the layout's name (as xkb_keymap_layout_get_name), or empty
    bool operator==(const ActiveLayout&) const = default;
};

class LayoutSource : public QObject {
public:
    using Listener = std::function<void(const ActiveLayout&)>;

    explicit LayoutSource(QObject* parent = nullptr) : QObject(parent) {}

    // Whether the desktop answered; a source that is not available never calls the listener.
    virtual bool available() const = 0;
    // The layout active now, once known.
    const std::optional<ActiveLayout>& current() const { return m_current; }
    // Called on every change of the active layout (one listener).
    void setListener(Listener listener) { m_listener = std::move(listener); }

protected:
    void publish(ActiveLayout layout) {
        if (m_current == layout) return;
        m_current = std::move(layout);
        if (m_listener) m_listener(*m_current);
    }

private:
    std::optional<ActiveLayout> m_current;
    Listener m_listener;
};

} // namespace keyglide
