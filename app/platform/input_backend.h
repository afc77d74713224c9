#pragma once

// Which input source a session needs, and the help page that explains the input permission.

#include <string>

#include "platform.h"

namespace keyglide {

enum class InputBackend { none, x11, evdev };

// XDG_SESSION_TYPE "x11" → X11, "wayland" → evdev; any other or no session type: evdev when a
// WAYLAND_DISPLAY is given (Xwayland's DISPLAY beside it sees only X clients), X11 when a DISPLAY
// is, else none. Null and empty mean unset.
InputBackend chooseInputBackend(const char* sessionType, const char* display, const char* waylandDisplay);
InputBackend inputBackendFromEnvironment();

// The help page (input-permission.html) in `language` as an absolute path: the one installed beside
// the program (../share/keyglide/help), or the source tree's when the program runs from its build
// tree. English (help/input-permission.html) where that language has no page (help/LANG/…); a code
// that is not plain lowercase letters gets English too. Empty when there is no page that root or
// this user owns.
std::string inputPermissionHelpPage(const QString& language);
// The page in the language set with setHelpLanguage (English without one).
std::string inputPermissionHelpPage();
// Where the help page's language comes from: the shell hands over the interface's, read afresh each
// time the page is opened.
void setHelpLanguage(QString (*language)());
// The first of `candidates` that is a file owned by root or by this user, as its canonical path
// (links followed); empty when none is.
std::string firstOwnedFile(const QStringList& candidates);
// Opens it in the user's browser; why not when it cannot be opened.
InputError openInputPermissionHelp();

// The installed helper called `name` that pkexec may run: in libexec/keyglide beside the program,
// under /usr or /usr/local, and root's own file in a folder of root's, not writable by anyone
// else. Empty when none is installed that way.
std::string installedRootHelper(const std::string& name);

} // namespace keyglide
