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

// The installed help page (input-permission.html) as an absolute path; empty when none is found.
std::string inputPermissionHelpPage();
// Opens it in the user's browser; why not when it cannot be opened.
InputError openInputPermissionHelp();

} // namespace keyglide
