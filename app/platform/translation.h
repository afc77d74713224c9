#pragma once

#include "platform/key_event.h"

#include <glide/press.h>

#include <optional>

namespace keyglide {

// The class of a key-down event, first match wins: with Control or Command a shortcut; the
// backspace, delete, enter and navigation keys; a key that types exactly one printable character;
// otherwise a shortcut with Option, else a dead key.
glide::Press translate(const KeyEvent& event);

} // namespace keyglide
