#pragma once

// Every desktop service of the running session, made once and owned here, so that they all
// follow one decision about the session and outlive the monitor that uses them.

#include <memory>

#include "platform/desktop/application_picker.h"
#include "platform/desktop/autostart_entry.h"
#include "platform/desktop/layout_source.h"
#include "platform/desktop/secure_input.h"
#include "platform/desktop/session_services.h"
#include "platform/desktop/setup_editor.h"
#include "platform/platform.h"
#include "platform/system.h"

namespace keyglide {

class GnomeShellPeer;
class GnomeTopBar;

class DesktopSession {
public:
    // `kind` is the one decision about the session (detectSession() for the running one).
    explicit DesktopSession(SessionKind kind, DesktopApplicationPicker::Texts pickerTexts = {});
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const SessionKind& kind() const { return m_kind; }
    Platform platform();
    // The wall and monotonic clock every part of the program reads (also platform().clock).
    const Clock& clock() const { return m_clock; }

    // The compositor's layout source the evdev source follows; null elsewhere or when none answers.
    LayoutSource* layouts() const { return m_layouts.get(); }
    // The receiver of GNOME Shell's extension in a GNOME session on Wayland; null elsewhere. Its
    // running() says whether the extension reports.
    GnomeShellPeer* gnomeShell() const { return m_gnome.get(); }
    // Keyglide's extension in GNOME Shell's top bar, where GNOME Shell runs; null elsewhere.
    GnomeTopBar* topBar() const { return m_topBar.get(); }

private:
    // The parts of the session, in the order the constructor makes them.
    void makeInput();
    void makeFocus();
    void watchPasswordFields();
    void followSession();

    SessionKind m_kind;
    SystemClock m_clock;
    SystemZone m_zone;
    std::unique_ptr<InputSource> m_input;
    std::unique_ptr<InputPermission> m_permission;
    SeatInput* m_seat = nullptr; // m_input, when it reads the seat's devices (itself or by the service)
    // GNOME Shell's extension on the bus, which the focus probe, the layouts and the secure-input
    // hint read; made before them and gone after them.
    std::unique_ptr<GnomeShellPeer> m_gnome;
    std::unique_ptr<FocusProbe> m_focus;
    std::unique_ptr<LayeredSecureInput> m_secure;
    std::unique_ptr<SessionEvents> m_events;
    std::unique_ptr<LayoutSource> m_layouts;
    std::unique_ptr<GnomeTopBar> m_topBar;
    AutostartEntry m_login;
    DesktopApplicationPicker m_picker;
    DesktopSetupEditor m_editor;
};

} // namespace keyglide
