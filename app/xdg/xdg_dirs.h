#pragma once

// The XDG base directories. Relative values in the variables are ignored, as the rules require;
// the variables are read at every call, so a test may point them elsewhere.

#include <optional>
#include <string>
#include <vector>

namespace keyglide::xdg {

// $HOME when it is absolute, else the home folder of the user's account entry.
std::optional<std::string> home();

// $XDG_CONFIG_HOME, else ~/.config; none without a home folder.
std::optional<std::string> configHome();
// $XDG_DATA_HOME, else ~/.local/share; none without a home folder.
std::optional<std::string> dataHome();
// $XDG_CONFIG_DIRS, else /etc/xdg; in order of preference.
std::vector<std::string> configDirs();
// $XDG_DATA_DIRS, else /usr/local/share and /usr/share; in order of preference.
std::vector<std::string> dataDirs();

} // namespace keyglide::xdg
