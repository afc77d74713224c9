#include "synthetic_input.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/input.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace keyglide {

namespace {

struct Remapper {
    std::string_view name;
    // The ids it always gives the device; none where it gives no fixed ones.
    std::optional<std::pair<uint16_t, uint16_t>> ids;
};

// The names these programs give their uinput devices by default.
constexpr Remapper remappers[] = {
    {"keyd virtual keyboard", std::pair<uint16_t, uint16_t>{0x0fac, 0x0ade}},
    {"keyd virtual pointer", std::pair<uint16_t, uint16_t>{0x0fac, 0x1ade}},
    {"KMonad output", std::nullopt},
    {"KMonad: output", std::nullopt},
    {"xremap", std::nullopt},
    {"xremap pointer", std::nullopt},
    {"input-remapper keyboard", std::nullopt},
    {"input-remapper mouse", std::nullopt},
    {"input-remapper gamepad", std::nullopt},
};

const Remapper* remapperNamed(std::string_view name) {
    for (const Remapper& remapper : remappers)
        if (name == remapper.name) return &remapper;
    // input-remapper also forwards each device it maps as "input-remapper <its name> forwarded".
    static constexpr Remapper forwarded{"input-remapper … forwarded", std::nullopt};
    constexpr std::string_view prefix = "input-remapper ", suffix = " forwarded";
    if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix))
        return &forwarded;
    return nullptr;
}

std::string sysfsDevice(const std::string& node) {
    struct stat info {};
    if (::stat(node.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return {};
    return "/sys/dev/char/" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
}

std::optional<uint16_t> hexFile(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text.size() > 4) return std::nullopt;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (*end) return std::nullopt;
    return static_cast<uint16_t>(value);
}

bool typesLetters(int fd) {
    unsigned long keys[KEY_MAX / (8 * sizeof(unsigned long)) + 1] = {};
    if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0) return false;
    const auto has = [&](unsigned code) {
        return (keys[code / (8 * sizeof(unsigned long))] >> (code % (8 * sizeof(unsigned long)))) & 1;
    };
    return has(KEY_A) && has(KEY_Z) && has(KEY_SPACE);
}

} // namespace

bool hasRemapperName(std::string_view deviceName) {
    return remapperNamed(deviceName) != nullptr;
}

bool isKnownRemapper(const InputDeviceIdentity& device, bool realKeyboardGrabbed) {
    const Remapper* remapper = remapperNamed(device.name);
    if (!remapper || !realKeyboardGrabbed) return false;
    return !remapper->ids || *remapper->ids == std::make_pair(device.vendor, device.product);
}

bool isSyntheticDevice(const InputDeviceIdentity& device, bool realKeyboardGrabbed) {
    return device.virtualDevice && !isKnownRemapper(device, realKeyboardGrabbed);
}

bool isVirtualInputNode(const std::string& node) {
    const std::string link = sysfsDevice(node);
    char resolved[PATH_MAX];
    if (link.empty() || !::realpath(link.c_str(), resolved)) return false;
    return std::string_view(resolved).find("/devices/virtual/input/") != std::string_view::npos;
}

std::optional<std::pair<uint16_t, uint16_t>> inputIdsOfNode(const std::string& node) {
    const std::string device = sysfsDevice(node);
    if (device.empty()) return std::nullopt;
    // The event node's parent is the input device, whose id/ folder holds them.
    const std::optional<uint16_t> vendor = hexFile(device + "/device/id/vendor");
    const std::optional<uint16_t> product = hexFile(device + "/device/id/product");
    if (!vendor || !product) return std::nullopt;
    return std::make_pair(*vendor, *product);
}

bool grabbedByAnother(int fd) {
    if (::ioctl(fd, EVIOCGRAB, 1) == 0) {
        ::ioctl(fd, EVIOCGRAB, 0);
        return false;
    }
    return errno == EBUSY;
}

bool aRealKeyboardGrabbed() {
    DIR* folder = ::opendir("/dev/input");
    if (!folder) return false;
    bool grabbed = false;
    while (dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (grabbed || !name.starts_with("event")) continue;
        const std::string node = "/dev/input/" + std::string(name);
        if (isVirtualInputNode(node)) continue;
        const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        grabbed = typesLetters(fd) && grabbedByAnother(fd);
        ::close(fd);
    }
    ::closedir(folder);
    return grabbed;
}

} // namespace keyglide
