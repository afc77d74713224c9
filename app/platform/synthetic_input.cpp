#include "synthetic_input.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace keyglide {

bool isKnownRemapper(std::string_view deviceName) {
    // The names these programs give their uinput devices by default.
    for (std::string_view remapper :
         {"keyd virtual keyboard", "keyd virtual pointer", "KMonad output", "KMonad: output", "xremap",
          "xremap pointer", "input-remapper keyboard", "input-remapper mouse", "input-remapper gamepad"})
        if (deviceName == remapper) return true;
    // input-remapper also forwards each device it maps as "input-remapper <its name> forwarded".
    constexpr std::string_view prefix = "input-remapper ", suffix = " forwarded";
    return deviceName.size() > prefix.size() + suffix.size() && deviceName.starts_with(prefix) &&
           deviceName.ends_with(suffix);
}

bool isSyntheticDevice(bool virtualDevice, std::string_view deviceName) {
    return virtualDevice && !isKnownRemapper(deviceName);
}

bool isVirtualInputNode(const std::string& node) {
    struct stat info {};
    if (::stat(node.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
    const std::string link =
        "/sys/dev/char/" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    char resolved[PATH_MAX];
    if (!::realpath(link.c_str(), resolved)) return false;
    return std::string_view(resolved).find("/devices/virtual/input/") != std::string_view::npos;
}

} // namespace keyglide
