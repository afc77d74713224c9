#include "xdg_dirs.h"

#include <cstdlib>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace keyglide::xdg {

namespace {

std::optional<std::string> absolute(const char* variable) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return std::string(value);
    return std::nullopt;
}

std::optional<std::string> underHome(const char* variable, const char* fallback) {
    if (auto value = absolute(variable)) return value;
    if (auto h = home()) return *h + fallback;
    return std::nullopt;
}

std::vector<std::string> list(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    std::istringstream in(value && *value ? value : fallback);
    std::vector<std::string> folders;
    for (std::string folder; std::getline(in, folder, ':');)
        if (!folder.empty() && folder[0] == '/') folders.push_back(folder);
    return folders;
}

} // namespace

std::optional<std::string> home() {
    if (auto value = absolute("HOME")) return value;
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::string(found->pw_dir);
    return std::nullopt;
}

std::optional<std::string> configHome() {
    return underHome("XDG_CONFIG_HOME", "/.config");
}

std::optional<std::string> dataHome() {
    return underHome("XDG_DATA_HOME", "/.local/share");
}

std::vector<std::string> configDirs() {
    return list("XDG_CONFIG_DIRS", "/etc/xdg");
}

std::vector<std::string> dataDirs() {
    return list("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

} // namespace keyglide::xdg
