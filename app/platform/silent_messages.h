#pragma once

namespace keyglide {

// Qt's own messages (warnings from plugins, the platform theme, D-Bus) go nowhere: the program
// prints and logs nothing. Release builds install it at start; a fatal message still ends the
// program, silently.
void silenceQtMessages();

} // namespace keyglide
