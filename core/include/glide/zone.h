#pragma once

#include <string>

namespace glide {

// The identifier of the system's current time zone: TZ when set (a leading ':' dropped), else the
// target of the /etc/localtime link below a zoneinfo folder, else "UTC". Cheap: one readlink.
std::string currentZoneId();

// Makes ICU's default zone and the C library's zone follow the system's current zone. Called by
// every calendar computation, so a change of zone takes effect at the next one. Returns the id in
// force afterwards. Thread-safe.
std::string followSystemZone();

} // namespace glide
