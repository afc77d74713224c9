#pragma once

// Which input devices are software rather than a person typing. Backends mark the events of such
// devices with source state -1; the monitor alone decides whether they count.

#include <string>
#include <string_view>

namespace keyglide {

// The virtual keyboards and pointers of the remappers that pass on the user's real typing (keyd,
// kmonad, xremap, input-remapper), by their exact device names: a name that merely contains one
// ("monkeyd-autotyper") is not one of them.
bool isKnownRemapper(std::string_view deviceName);

// Virtual (uinput) devices are software typing, except the remappers' above.
bool isSyntheticDevice(bool virtualDevice, std::string_view deviceName);

// The device node (/dev/input/eventN) belongs to a virtual input device: its sysfs device lies
// below /devices/virtual/input/. False when the node cannot be looked at.
bool isVirtualInputNode(const std::string& node);

} // namespace keyglide
