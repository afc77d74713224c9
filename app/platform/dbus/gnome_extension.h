#pragma once

// Keyglide's GNOME Shell extension: whether the Shell runs it, laying it out in the user's home in
// the form the running Shell loads, and turning it on. Each step is a function of its own, so that
// a test (or a real Shell's test) can run one alone; addGnomeExtension() is all of them, what the
// setup page's and the preferences' button does.

#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "platform/dbus/bus_peer.h"

namespace keyglide {

inline constexpr const char* gnomeExtensionUuid = "keyglide@keyglide.app";

enum class GnomeExtensionState {
    unavailable,  // no GNOME Shell on the session bus
    notInstalled, // its files are not in the user's extensions folder
    // The files are there and the Shell has not read them: GNOME Shell reads new extensions when
    // it starts, at the next login.
    installed,
    disabled, // the Shell knows it; it is off
    failed,   // the Shell could not run it (an error, or this Shell's version is not listed)
    enabled,  // the Shell runs it
};

// The Shell's answer (org.gnome.Shell.Extensions GetExtensionInfo), and the files in `folder`
// (empty: gnomeExtensionFolder()).
GnomeExtensionState gnomeExtensionState(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                        const QString& folder = {});

// $XDG_DATA_HOME/gnome-shell/extensions/keyglide@keyglide.app, where the Shell looks for the
// user's extensions.
QString gnomeExtensionFolder();

// The running Shell's major version (its ShellVersion property, "46.2" → 46); none when it does
// not answer.
std::optional<int> gnomeShellMajorVersion(const QDBusConnection& bus = QDBusConnection::sessionBus());

// The two forms the build makes from the extension's one source: scripts loaded through `imports`
// for Shell 43 and 44, modules from 45 on. Each is a folder the Shell loads as it is.
enum class GnomeExtensionForm { legacy, esm };
GnomeExtensionForm gnomeExtensionForm(int shellMajor);
// "legacy" or "esm": the form's folder in <data>/gnome-shell/FORM/keyglide@keyglide.app.
QString gnomeExtensionFormName(GnomeExtensionForm form);

// Lays out the form for Shell `shellMajor` in `target`: metadata.json, extension.js, bridge.js and
// the top bar's icon at its root, replacing what is there. `forms` holds the built forms (empty:
// the program's data, programDataPath("gnome-shell")). False when a file could not be written, or
// when the form's metadata does not name that Shell (it would not load it).
bool installGnomeExtension(int shellMajor, const QString& target, const QString& forms = {});
// The same for the Shell on `bus`, into gnomeExtensionFolder(); false when the Shell does not say
// its version.
bool installGnomeExtension(const QDBusConnection& bus = QDBusConnection::sessionBus());

// Turns the extension on: the Shell's EnableExtension, which takes only an extension it has read;
// else its list of extensions to run (the org.gnome.shell key enabled-extensions, dropped from
// disabled-extensions), which it reads for one it loads at the next login. False when neither took.
bool enableGnomeExtension(const QDBusConnection& bus = QDBusConnection::sessionBus());

// What adding the extension came to.
enum class GnomeExtensionSetup {
    running,   // the Shell runs it now
    nextLogin, // laid out and turned on: the Shell loads it when it starts again
    failed,    // no Shell, an unknown Shell version, or a file or setting that could not be written
};
// Lays it out unless the Shell already has it (off), then turns it on.
GnomeExtensionSetup addGnomeExtension(const QDBusConnection& bus = QDBusConnection::sessionBus());

// What the user runs to enable it: "gnome-extensions enable keyglide@keyglide.app".
QString gnomeExtensionEnableCommand();

// The offer to add the extension, for the setup page and the preferences.
enum class TopBarOffer {
    none,      // not GNOME, or the Shell runs it
    add,       // missing or off: the button
    nextLogin, // in place; the Shell loads it when it starts again
    failed,    // adding it failed: said, and the button again
};
TopBarOffer topBarOffer(GnomeExtensionState state, std::optional<GnomeExtensionSetup> added);

// The extension's state as the Shell reports it, kept up to date (the Shell's
// ExtensionStateChanged, and a Shell that comes or goes), and the user's request to add it.
class GnomeTopBar : public QObject {
    Q_OBJECT
public:
    // `wayland`: the Shell is the compositor, and only a new login starts it again.
    explicit GnomeTopBar(const QDBusConnection& bus = QDBusConnection::sessionBus(), bool wayland = true,
                         QObject* parent = nullptr);

    GnomeExtensionState state() const { return m_state; }
    TopBarOffer offer() const { return topBarOffer(m_state, m_added); }
    bool wayland() const { return m_wayland; }
    // addGnomeExtension(), then the state anew.
    void add();

signals:
    void changed();

private slots:
    void stateChanged(const QString& uuid, const QVariantMap& info);

private:
    void update();

    QDBusConnection m_bus;
    bool m_wayland;
    BusPeer m_shell;
    GnomeExtensionState m_state = GnomeExtensionState::unavailable;
    std::optional<GnomeExtensionSetup> m_added;
};

} // namespace keyglide
