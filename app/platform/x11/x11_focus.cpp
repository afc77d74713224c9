#include "x11_focus.h"

#include <chrono>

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

    // The root sees the grab when the focus is PointerRoot or on the root itself.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    checkSupport();
    follow(x11::activeWindow(m_connection, m_root, m_netActiveWindow));

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11FocusProbe::readEvents);
}

X11FocusProbe::~X11FocusProbe() {
    delete m_notifier;
    if (m_connection) xcb_disconnect(m_connection);
}

bool X11FocusProbe::connected() const {
    return m_connection && !xcb_connection_has_error(m_connection);
}

bool X11FocusProbe::available() const {
    return connected() && m_supported;
}

void X11FocusProbe::checkSupport() {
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

std::optional<FrontApplication> X11FocusProbe::frontmost() {
    if (!connected()) return std::nullopt;
    catchUp();
    if (!m_supported) return std::nullopt;
    return m_front;
}

bool X11FocusProbe::keyboardGrabbed() {
    if (!connected()) return false;
    catchUp();
    return m_grabbed;
}

void X11FocusProbe::catchUp() {
    // What the server sent before a key event (read on another connection) counts before the
    // answer about that key. Every layer asks within microseconds of the first: the socket is read
    // again only a while after the last read, so that a key costs one read, not one a question.
    const auto now = std::chrono::steady_clock::now();
    if (m_lastRead && now - *m_lastRead < std::chrono::milliseconds(1)) return;
    m_lastRead = now;
    readEvents();
}

void X11FocusProbe::follow(xcb_window_t window) {
    if (m_active != 0 && m_active != window) {
        // Event masks are per client: this clears only our selection.
        const uint32_t none = 0;
        xcb_change_window_attributes(m_connection, m_active, XCB_CW_EVENT_MASK, &none);
    }
    m_active = window;
    m_front.reset();
    if (window == 0) return;
    // Selected before the properties are read: a change after the read comes as an event, and
    // once the replies are in, so is a grab or the window's end that comes after them.
    const uint32_t mask =
        XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    readProperties();
}

void X11FocusProbe::readProperties() {
    const xcb_window_t window = m_active;
    m_front.reset();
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
        if (gone) return;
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
    m_front = std::move(app);
}

void X11FocusProbe::readEvents() {
    // A slot of activated() that asks again gets the answer as it stands.
    if (m_reading || !connected()) return;
    m_reading = true;
    bool changed = false;
    // Events that came while a pass's requests waited for their replies are queued already: the
    // socket does not tell of them again, so they make another pass.
    xcb_generic_event_t* queued = nullptr;
    do {
        pass(queued, changed);
    } while (connected() && (queued = xcb_poll_for_queued_event(m_connection)));
    m_reading = false;
    if (changed) emit activated();
}

void X11FocusProbe::pass(xcb_generic_event_t* first, bool& changed) {
    bool activeChanged = false, supportChanged = false, propertiesChanged = false;
    for (xcb_generic_event_t* event = first; event || (event = xcb_poll_for_event(m_connection));
         event = nullptr) {
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == m_root) {
                activeChanged = activeChanged || notify->atom == m_netActiveWindow;
                supportChanged = supportChanged || notify->atom == m_netSupported;
            } else if (notify->window == m_active) {
                // Only what the answer is made of: titles and user times change all the time.
                const xcb_atom_t a = notify->atom;
                propertiesChanged = propertiesChanged || a == XCB_ATOM_WM_CLASS || a == m_netWmPid ||
                                    a == m_gtkApplicationId || a == m_kdeDesktopFile;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            auto* notify = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            // The root may name it a while longer, until the window manager catches up.
            if (notify->window == m_active) {
                m_front.reset();
                propertiesChanged = false;
            }
            break;
        }
        case XCB_FOCUS_OUT: {
            auto* focus = reinterpret_cast<xcb_focus_out_event_t*>(event);
            if ((focus->event == m_active || focus->event == m_root) && focus->mode == XCB_NOTIFY_MODE_GRAB)
                m_grabbed = true;
            break;
        }
        case XCB_FOCUS_IN: {
            auto* focus = reinterpret_cast<xcb_focus_in_event_t*>(event);
            // The ungrab, or focus moved on in the normal way: either ends the prompt.
            if ((focus->event == m_active || focus->event == m_root) &&
                focus->mode != XCB_NOTIFY_MODE_WHILE_GRABBED)
                m_grabbed = false;
            break;
        }
        default: // errors of requests about windows that went away meanwhile, and the rest
            break;
        }
        std::free(event);
    }
    if (!connected()) {
        m_notifier->setEnabled(false);
        m_front.reset();
        m_grabbed = false;
    } else {
        if (supportChanged || (activeChanged && !m_supported)) checkSupport();
        const xcb_window_t now =
            activeChanged ? x11::activeWindow(m_connection, m_root, m_netActiveWindow) : m_active;
        if (now != m_active) {
            // The ungrab would be told to a window we no longer watch; a prompt that takes the
            // focus itself is caught by its application id instead.
            m_grabbed = false;
            follow(now);
            changed = true;
        } else if (propertiesChanged) {
            readProperties();
        }
    }
}

} // namespace keyglide
