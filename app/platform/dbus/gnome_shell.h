#pragma once

// GNOME Shell on Wayland, through an extension of ours (resources/gnome-shell/): it tells this
// program the focused application, whether the Shell itself is reading a password (its own
// dialogs, the lock screen) and the current input source. It calls Update(a{sv}) with the whole
// state on every change, and Stop() when it is disabled, on /app/keyglide/Keyglide/GnomeShell,
// interface app.keyglide.GnomeShell1; calls from any peer but GNOME Shell itself are refused.
//
// The Shell lets another process take its name over (it asks for it allowing replacement), and so
// could any program of the user. The owner the name has when this program starts is taken for the
// Shell; a later owner only once its process is shown to be the Shell (`ShellCheck`). Until then
// its calls are refused, and input counts as secure: a stand-in must not be able to say that no
// password prompt shows.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusContext>
#include <QVariantMap>

#include "platform/dbus/bus_peer.h"
#include "platform/desktop/layout_source.h"
#include "platform/platform.h"

namespace keyglide {

// What the extension last said.
struct GnomeShellState {
    std::string appId;   // the window tracker's application, a desktop-file id; empty when none
    std::string wmClass; // the focused window's class, for windows the tracker knows no application of
    int64_t pid = 0;     // the focused window's process; 0 when unknown
    bool secure = false; // a password entry of the Shell has the keyboard, or the screen is locked
    // The current input source: its layout's index in the compositor's keymap, GNOME's type and id
    // ("xkb", "de+nodeadkeys") and the layout's name ("German (no dead keys)"; empty for input
    // methods).
    std::optional<uint32_t> sourceIndex;
    std::string sourceType, sourceId, sourceName;
    bool operator==(const GnomeShellState&) const = default;
};

// The receiving end of the extension's calls, shared by the focus probe, the layout source and the
// secure-input hint of the session.
class GnomeShellPeer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.keyglide.GnomeShell1")
public:
    static const char* path;
    // Whether the process that took the Shell's name is GNOME Shell.
    using ShellCheck = std::function<bool(const PeerProcess&)>;

    explicit GnomeShellPeer(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr, ShellCheck check = isGnomeShell);
    ~GnomeShellPeer() override;

    // The process is this user's and runs the installed gnome-shell (a file of that name owned by
    // root and writable by root alone).
    static bool isGnomeShell(const PeerProcess& process);

    // The extension has reported and not stopped since (and the Shell that runs it is still there).
    bool running() const { return m_running; }
    // The Shell's name changed owner and the new one was not shown to be the Shell: it stays so,
    // even when the name is given up, until the Shell has it again or the program restarts.
    bool doubted() const { return m_doubted; }
    const GnomeShellState& state() const { return m_state; }

    // Whether GNOME Shell is on `bus`.
    static bool present(const QDBusConnection& bus = QDBusConnection::sessionBus());

public Q_SLOTS:
    // Keys: "app-id", "wm-class" (s), "pid" (x), "secure" (b), "source-index" (u), "source-type",
    // "source-id", "source-name" (s). A key that is missing or of another type counts as unset;
    // others are ignored, so that an extension of another version is understood as far as it goes.
    Q_SCRIPTABLE void Update(const QVariantMap& state);
    Q_SCRIPTABLE void Stop();

signals:
    // After every change of running() or state().
    void changed();

private:
    bool fromShell();
    void set(bool running, GnomeShellState state);
    void ownerChanged(const QString& owner);

    QDBusConnection m_bus;
    BusPeer m_shell;
    ShellCheck m_check;
    bool m_registered = false;
    bool m_running = false;
    bool m_doubted = false;
    GnomeShellState m_state;
};

// The focused application as the extension reports it.
class GnomeFocusProbe : public FocusProbe {
    Q_OBJECT
public:
    using ClassResolver = std::function<std::string(const std::string& windowClass)>;
    explicit GnomeFocusProbe(GnomeShellPeer& peer, ClassResolver resolver = {}, QObject* parent = nullptr);

    std::optional<FrontApplication> frontmost() override { return m_front; }
    // The extension runs.
    bool available() const override { return m_peer.running(); }

private:
    void update();

    GnomeShellPeer& m_peer;
    ClassResolver m_resolver;
    std::optional<FrontApplication> m_front;
};

// The current input source, for the evdev keymap.
class GnomeLayoutSource : public LayoutSource {
public:
    explicit GnomeLayoutSource(GnomeShellPeer& peer, QObject* parent = nullptr);
    bool available() const override { return m_peer.running(); }

private:
    void update();
    GnomeShellPeer& m_peer;
};

// The Shell's own password dialogs and its lock screen; and any time the Shell's name is held by
// a process not shown to be the Shell.
class GnomeShellSecureInput : public SecureInput {
public:
    explicit GnomeShellSecureInput(const GnomeShellPeer& peer) : m_peer(peer) {}
    bool active() override { return m_peer.doubted() || (m_peer.running() && m_peer.state().secure); }

private:
    const GnomeShellPeer& m_peer;
};

} // namespace keyglide
