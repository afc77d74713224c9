#pragma once

// Which input devices are software rather than a person typing. Backends mark the events of such
// devices with source state -1; the monitor alone decides whether they count.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keyglide {

// What an input device says of itself.
struct InputDeviceIdentity {
    bool virtualDevice = false; // a uinput device, made by software
    std::string_view name;
    uint16_t vendor = 0;
    uint16_t product = 0;
};

// The virtual keyboards and pointers of the remappers that pass on the user's real typing (keyd,
// kmonad, xremap, input-remapper). Anyone who may make uinput devices can copy a name, so one
// counts as a remapper's only with all the remapper itself gives it: its exact device name (a
// name that merely contains one, "monkeyd-autotyper", is not one), the vendor and product ids it
// always sets, where it sets fixed ones (keyd: 0fac:0ade for its keyboard, 0fac:1ade for its
// pointer), and a real keyboard grabbed, as a remapper holds the keyboards it reads so that only
// its own device types.
bool isKnownRemapper(const InputDeviceIdentity& device, bool realKeyboardGrabbed);

// Virtual (uinput) devices are software typing, except the remappers' above.
bool isSyntheticDevice(const InputDeviceIdentity& device, bool realKeyboardGrabbed);

// Whether a remapper's name alone: the rest is worth asking only then.
bool hasRemapperName(std::string_view deviceName);

// The device node (/dev/input/eventN) belongs to a virtual input device: its sysfs device lies
// below /devices/virtual/input/. False when the node cannot be looked at.
bool isVirtualInputNode(const std::string& node);

// The vendor and product ids sysfs shows for the device node; none when it cannot be read.
std::optional<std::pair<uint16_t, uint16_t>> inputIdsOfNode(const std::string& node);

// Whether another program holds the grab of the evdev device open on `fd`. Asked by taking the
// grab and at once letting it go, when no one else holds it: between the two, events would come
// only here, so it is asked only when a remapper's device appears.
bool grabbedByAnother(int fd);

// Whether any real (not virtual) keyboard among /dev/input's that this process can open is
// grabbed by another program.
bool aRealKeyboardGrabbed();

} // namespace keyglide
