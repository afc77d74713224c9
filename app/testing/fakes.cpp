#include "fakes.h"

namespace keyglide {

bool FakeInputSource::attach(Handler handler) {
    ++m_attachCount;
    if (m_failAttach) return false;
    m_handler = std::move(handler);
    m_enabled = true;
    return true;
}

void FakeInputSource::detach() {
    m_handler = nullptr;
}

void FakeInputSource::feed(const KeyEvent& event) {
    if (!m_handler) return;
    // Copy: the handler may detach this source.
    Handler handler = m_handler;
    handler(event);
}

AccessRequest FakePermission::request() {
    ++m_requests;
    if (m_permitted) return AccessRequest::granted;
    if (m_asks) {
        m_asking = true;
        return AccessRequest::pending;
    }
    if (m_grant) m_permitted = true;
    return m_permitted ? AccessRequest::granted : AccessRequest::refused;
}

void FakePermission::answer(bool grant) {
    if (!m_asking) return;
    m_asking = false;
    if (grant)
        m_permitted = true;
    else
        openHelp();
}

std::optional<FrontApplication> FakeFocus::frontmost() {
    if (!m_available) return std::nullopt;
    return m_front;
}

void FakeFocus::setFrontmost(std::optional<FrontApplication> app) {
    bool same = app.has_value() == m_front.has_value() &&
                (!app || (app->id == m_front->id && app->pid == m_front->pid));
    m_front = std::move(app);
    if (!same) emit activated();
}

bool FakeLoginItem::enable() {
    switch (m_behaviour) {
    case Behaviour::works:
        m_enabled = true;
        return true;
    case Behaviour::needsApproval:
        return true;
    case Behaviour::fails:
        return false;
    }
    return false;
}

bool FakeLoginItem::disable() {
    if (m_behaviour == Behaviour::fails) return false;
    m_enabled = false;
    return true;
}

} // namespace keyglide
