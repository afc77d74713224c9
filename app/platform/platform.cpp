// Anchors the interfaces' meta-objects (signals of FocusProbe and SessionEvents) in this library.
#include "platform.h"

#include <algorithm>
#include <cctype>

namespace keyglide {

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

bool isOwnApplication(const FrontApplication& front, int64_t ownPid) {
    if (ownPid > 0 && front.pid == ownPid) return true;
    return sameIgnoringCase(front.id, ownApplicationId) || sameIgnoringCase(front.id, "keyglide");
}

} // namespace keyglide
