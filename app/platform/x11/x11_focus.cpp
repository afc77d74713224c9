#include "x11_focus.h"

#include <QSocketNotifier>

#include "x11_focus_util.h"

namespace keyglide {

namespace {

std::string textOf(const std::optional<x11::Property>& p) {
    if (!p || p->format != 8) return {};
    std::string s = p->bytes;
    if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return s;
}

// "/usr/share/applications/org.kde.kate.desktop" or "org.kde.kate" -> "org.kde.kate".
std::string desktopFileName(std::string s) {
    if (auto slash = s.rfind('/'); slash != std::string::npos) s.erase(0, slash + 1);
    const std::string suffix = ".desktop";
    if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
        s.erase(s.size() - suffix.size());
    return s;
}

} // namespace

X11FocusProbe::X11FocusProbe(const std::string& display, ClassResolver resolver, QObject* parent)
    : FocusProbe(parent), m_resolver(std::move(resolver)) {
    m_connection = x11::connectToScreen(display, m_root);
    if (!m_connection) return;
    m_netActiveWindow = x11::internAtom(m_connection, "_NET_ACTIVE_WINDOW");
    m_netSupported = x11::internAtom(m_connection, "_NET_SUPPORTED");
    m_netWmPid = x11::internAtom(m_connection, "_NET_WM_PID");
    m_gtkApplicationId = x11::internAtom(m_connection, "_GTK_APPLICATION_ID");
    m_kdeDesktopFile = x11::internAtom(m_connection, "_KDE_NET_WM_DESKTOP_FILE");

    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    checkSupport();
    m_active = activeWindow();

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11FocusProbe::readEvents);
}

X11FocusProbe::~X11FocusProbe() {
    delete m_notifier;
    if (m_connection) xcb_disconnect(m_connection);
}

bool X11FocusProbe::available() const {
    if (!m_connection || xcb_connection_has_error(m_connection)) return false;
    if (!m_supported) checkSupport();
    return m_supported;
}

void X11FocusProbe::checkSupport() const {
    auto supported = x11::takeProperty(m_connection, x11::askProperty(m_connection, m_root, m_netSupported));
    bool listed = false;
    if (supported && supported->format == 32) {
        for (size_t i = 0; i + 4 <= supported->bytes.size(); i += 4) {
            uint32_t atom = 0;
            std::char_traits<char>::copy(reinterpret_cast<char*>(&atom), supported->bytes.data() + i, 4);
            listed = listed || atom == m_netActiveWindow;
        }
    }
    // Some window managers set the active window without listing it as supported.
    m_supported =
        listed || x11::takeProperty(m_connection, x11::askProperty(m_connection, m_root, m_netActiveWindow));
}

xcb_window_t X11FocusProbe::activeWindow() {
    return x11::activeWindow(m_connection, m_root, m_netActiveWindow);
}

std::optional<FrontApplication> X11FocusProbe::frontmost() {
    if (!available()) return std::nullopt;
    xcb_window_t window = activeWindow();
    if (window == 0) return std::nullopt;
    // All questions in one round trip; a window destroyed meanwhile answers each with BadWindow.
    auto gtk = x11::askProperty(m_connection, window, m_gtkApplicationId);
    auto kde = x11::askProperty(m_connection, window, m_kdeDesktopFile);
    auto wmClass = x11::askProperty(m_connection, window, XCB_ATOM_WM_CLASS);
    auto pid = x11::askProperty(m_connection, window, m_netWmPid);
    auto gtkValue = x11::takeProperty(m_connection, gtk);
    auto kdeValue = x11::takeProperty(m_connection, kde);
    auto classValue = x11::takeProperty(m_connection, wmClass);
    auto pidValue = x11::takeProperty(m_connection, pid);
    if (!classValue && !gtkValue && !kdeValue && !pidValue) {
        // Either the window vanished or it carries none of these; tell the two apart.
        xcb_generic_error_t* error = nullptr;
        auto* geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), &error);
        bool gone = geometry == nullptr;
        std::free(geometry);
        std::free(error);
        if (gone) return std::nullopt;
    }

    FrontApplication app;
    app.pid = x11::firstCardinal(pidValue).value_or(0);
    if (std::string id = textOf(gtkValue); !id.empty()) {
        app.id = id;
    } else if (std::string file = desktopFileName(textOf(kdeValue)); !file.empty()) {
        app.id = file;
    } else if (classValue && classValue->format == 8) {
        // WM_CLASS holds two NUL-terminated strings: instance, then class.
        const std::string& b = classValue->bytes;
        size_t nul = b.find('\0');
        std::string klass = nul == std::string::npos ? std::string() : b.substr(nul + 1);
        if (auto end = klass.find('\0'); end != std::string::npos) klass.resize(end);
        if (klass.empty()) klass = b.substr(0, nul);
        app.id = m_resolver ? m_resolver(klass) : klass;
    }
    return app;
}

void X11FocusProbe::readEvents() {
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == m_root && notify->atom == m_netActiveWindow) changed = true;
            if (notify->window == m_root && notify->atom == m_netSupported) checkSupport();
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        return;
    }
    if (!changed) return;
    if (!m_supported) checkSupport();
    xcb_window_t now = activeWindow();
    if (now == m_active) return;
    m_active = now;
    emit activated();
}

} // namespace keyglide
