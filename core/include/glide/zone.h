#pragma once

#include <cstdint>
#include <string>

namespace glide {

// The identifier of the system's current time zone: TZ when set (a leading ':' dropped), else the
// target of the /etc/localtime link below a zoneinfo folder, else "UTC". Cheap: one readlink.
std::string currentZoneId();
// The same with the link at `link` in place of /etc/localtime.
std::string currentZoneId(const char* link);

// Makes ICU's default zone (which formatting uses) and the C library's zone (which utcOffset uses)
// follow the system's current zone. Called by every calendar computation, so a change of zone takes
// effect at the next one (of the link, once its watcher told; see below). Returns the id in force
// afterwards. Thread-safe.
std::string followSystemZone();

// While someone watches the folder of /etc/localtime (the program's system zone does, on its event
// loop), followSystemZone() reads the link only after that watcher said it may have changed, not at
// every call. Each watchSystemZone(true) is matched by a watchSystemZone(false). Thread-safe.
void watchSystemZone(bool watching);
void systemZoneMayHaveChanged();

// The offset from UTC, in seconds, of the zone that followSystemZone() made current, at `ms`
// milliseconds since 1970 UTC. It comes from the system's tz database through the C library, which
// reads the zone files that the system keeps up to date (and their rule for the years after the
// last listed change); ICU's built-in zone data ages with the ICU release. Thread-safe.
int64_t utcOffset(int64_t ms);

// The local calendar day of `ms` in that zone, as days since 1970-01-01.
int64_t localDay(int64_t ms);

} // namespace glide
