#pragma once

// GNOME Shell's own settings (the org.gnome.shell schema), read and written through GSettings:
// kept apart, since GIO's headers and Qt's keywords do not mix.

#include <string>

namespace keyglide {

// Adds `uuid` to the Shell's list of extensions to run (enabled-extensions) and takes it out of
// its list of those turned off (disabled-extensions), as its extension service would. False when
// the schema is not installed or a key cannot be written.
bool enableInShellSettings(const std::string& uuid);

} // namespace keyglide
