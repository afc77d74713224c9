#include "desktop_session.h"

#include "platform/dbus/atspi_password_focus.h"
#include "platform/dbus/gnome_extension.h"
#include "platform/dbus/gnome_shell.h"
#include "platform/dbus/kde_layout.h"
#include "platform/dbus/kwin_focus.h"
#include "platform/dbus/logind_session_events.h"
#include "platform/desktop/layout_follow.h"
#include "platform/evdev/evdev_input.h"
#include "platform/input_backend.h"
#include "platform/service/input_service_source.h"
#include "platform/x11/x11_input.h"

namespace keyglide {

namespace {

// A session with neither an X display nor a Wayland one (a text console): nothing to observe.
class NoInputSource : public InputSource {
public:
    bool attach(Handler) override { return false; }
    void detach() override {}
    bool attached() const override { return false; }
    bool isEnabled() const override { return false; }
};

class NoPermission : public InputPermission {
public:
    bool permitted() override { return false; }
    AccessRequest request() override { return AccessRequest::refused; }
    void openHelp() override { openInputPermissionHelp(); }
};

} // namespace

DesktopSession::DesktopSession(SessionKind kind, DesktopApplicationPicker::Texts pickerTexts)
    : m_kind(kind), m_picker(nullptr, std::move(pickerTexts)) {
    makeInput();
    makeFocus();
    watchPasswordFields();
    // Whether the Shell runs Keyglide's extension, for the offer to add it; on GNOME only.
    if (m_gnome || GnomeShellPeer::present())
        m_topBar = std::make_unique<GnomeTopBar>(QDBusConnection::sessionBus(),
                                                 m_kind.focus == FocusBackend::gnomeShell);
    followSession();
}

void DesktopSession::makeInput() {
    switch (m_kind.input) {
    case InputBackend::x11:
        m_input = std::make_unique<X11InputSource>();
        m_permission = std::make_unique<X11Permission>();
        break;
    case InputBackend::evdev: {
        // The input service, where it is installed: the session then sees no device itself.
        const std::string socket = inputServiceSocketPath();
        if (InputServiceSource::socketPresent(socket) || !InputServicePermission::helperPath().empty()) {
            auto service = std::make_unique<InputServiceSource>(socket);
            m_seat = service.get();
            m_permission = std::make_unique<InputServicePermission>(*service);
            m_input = std::move(service);
            break;
        }
        auto evdev = std::make_unique<EvdevInputSource>();
        m_seat = evdev.get();
        m_input = std::move(evdev);
        m_permission = std::make_unique<EvdevPermission>();
        break;
    }
    case InputBackend::none:
        m_input = std::make_unique<NoInputSource>();
        m_permission = std::make_unique<NoPermission>();
        break;
    }
}

void DesktopSession::makeFocus() {
    switch (m_kind.focus) {
    case FocusBackend::kwin:
        m_focus =
            std::make_unique<KWinFocusProbe>(QDBusConnection::sessionBus(), QString(), makeClassResolver());
        break;
    case FocusBackend::gnomeShell:
        m_gnome = std::make_unique<GnomeShellPeer>();
        m_focus = std::make_unique<GnomeFocusProbe>(*m_gnome, makeClassResolver());
        break;
    default:
        m_focus = makeFocusProbe(m_kind.focus);
        break;
    }
}

void DesktopSession::watchPasswordFields() {
    m_secure = makeSecureInput(m_focus.get(), m_kind.focus);
    // The Shell's own password dialogs and its lock screen, which no focused window shows.
    if (m_gnome) m_secure->add(std::make_unique<GnomeShellSecureInput>(*m_gnome));
    // A password field anywhere, where the accessibility bus is up.
    auto atspi = std::make_unique<AtspiPasswordFocus>();
    if (atspi->connected()) {
        recheckOnFocusChanges(*atspi, m_focus.get(), m_gnome.get());
        m_secure->add(std::move(atspi));
    }
}

void DesktopSession::followSession() {
    m_events = std::make_unique<LogindSessionEvents>();
    if (!m_seat) return;
    // Devices stay closed (the service is not asked) while another user's session has the seat.
    SeatInput* seat = m_seat;
    QObject::connect(m_events.get(), &SessionEvents::occurred, m_events.get(), [seat](SessionEvent event) {
        if (event != SessionEvent::sessionResigned && event != SessionEvent::sessionActivated) return;
        seat->setSessionActive(event == SessionEvent::sessionActivated);
    });
    if (m_gnome) {
        // Available once the extension reports, which may be long after the start.
        m_layouts = std::make_unique<GnomeLayoutSource>(*m_gnome);
    } else {
        m_layouts = layoutSourceForSession([]() -> std::unique_ptr<LayoutSource> {
            if (!KdeLayoutSource::present()) return nullptr;
            return std::make_unique<KdeLayoutSource>();
        });
    }
    if (m_layouts) followLayouts(*m_layouts, *seat);
}

DesktopSession::~DesktopSession() {
    // The layout source calls into the input source: it goes first.
    m_layouts.reset();
}

Platform DesktopSession::platform() {
    return Platform{m_input.get(), m_permission.get(), m_focus.get(), m_secure.get(), m_events.get(),
                    &m_zone,       &m_clock,           &m_login,      &m_picker,      &m_editor};
}

} // namespace keyglide
