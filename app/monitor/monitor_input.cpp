// The monitor's input: the attachment to the input source, the rule for which application a key
// counts for, and what each event counts as.

#include "monitor.h"

#include "platform/translation.h"

#include <algorithm>

namespace keyglide {

void Monitor::attach() {
    const bool ok = m_platform.input->attach([this](const KeyEvent& event) { handle(event.type, event); });
    if (!ok) assign(m_state.interrupted, true);
}

void Monitor::detach() {
    if (attached()) m_platform.input->detach();
    settle(false);
}

std::optional<std::string> Monitor::recipient(const KeyEvent* event) {
    if (!counting() || m_asleep || m_locked || m_inactive) return std::nullopt;
    if (m_platform.secure->active()) return std::nullopt;
    if (!m_platform.permission->permitted()) return std::nullopt;
    std::optional<FrontApplication> front = m_platform.focus->frontmost();
    if (!front || front->id.empty()) return std::nullopt;
    if (isOwnApplication(*front, m_platform.ownPid)) return std::nullopt;
    if (std::find(m_excluded.begin(), m_excluded.end(), front->id) != m_excluded.end()) return std::nullopt;
    if (m_state.testing && !m_platform.editor->matches(front->id)) return std::nullopt;
    if (event) {
        if (event->sourceState == -1 && !m_state.syntheticAllowed) return std::nullopt;
        if (event->targetPid > 0 && event->targetPid != front->pid) return std::nullopt;
    }
    return std::move(front->id);
}

void Monitor::handle(uint32_t type, const KeyEvent& event) {
    if (type == event_type::disabledByTimeout || type == event_type::disabledByUserInput) {
        // Not re-attached by itself: the user's retry clears this.
        assign(m_state.interrupted, true);
        detach();
        return;
    }
    const std::optional<std::string> owner = recipient(&event);
    advance(owner);
    if (!owner) return;
    switch (type) {
    case event_type::leftMouseDown:
    case event_type::rightMouseDown:
        m_counter.close();
        return;
    case event_type::keyDown:
        if (event.autorepeat) return;
        m_counter.press(translate(event), m_platform.clock->uptimeMs());
        return;
    case event_type::flagsChanged:
        if (event.keyCode != key_code::capsLock) {
            const std::optional<uint64_t> bit = modifierFlag(event.keyCode);
            if (!bit) return;
            if (!(event.flags & *bit)) {
                m_held.erase(event.keyCode);
                return;
            }
            // A second flags change for a key already down is no new press.
            if (!m_held.insert(event.keyCode).second) return;
        }
        m_counter.press(glide::Press::modifier(), m_platform.clock->uptimeMs());
        return;
    default:
        return;
    }
}

} // namespace keyglide
