#pragma once

// Keyglide's GNOME Shell extension in the user's home: whether it is there and running, and its
// installation on request. Enabling it stays the user's act (gnomeExtensionEnableCommand()).

#include <optional>

#include <QDBusConnection>
#include <QString>

namespace keyglide {

inline constexpr const char* gnomeExtensionUuid = "keyglide@keyglide.app";

enum class GnomeExtensionState {
    unavailable,  // no GNOME Shell on the session bus
    notInstalled, // its files are not in the user's extensions folder
    // The files are there and the Shell has not read them: GNOME Shell on Wayland reads new
    // extensions when the user logs in again.
    installed,
    disabled, // the Shell knows it; the user has not enabled it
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

// Copies the extension in the form the running Shell loads (modules from 45 on, the older form
// before) into gnomeExtensionFolder(); false when the Shell's version is unknown or a file could
// not be written.
bool installGnomeExtension(const QDBusConnection& bus = QDBusConnection::sessionBus());
// The same for a given Shell version, from the shipped files in `source` (empty: the installed
// program's) into `target`.
bool installGnomeExtension(int shellMajor, const QString& target, const QString& source = {});

// What the user runs to enable it: "gnome-extensions enable keyglide@keyglide.app".
QString gnomeExtensionEnableCommand();

} // namespace keyglide
