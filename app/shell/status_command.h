#pragma once

namespace keyglide {

// Prints the running program's figure as the tray shows it ("57 WPM", today's words, or the
// status word) and returns 0; says so on standard error and returns 1 when it is not running.
int statusCommand(int argc, char** argv);

} // namespace keyglide
