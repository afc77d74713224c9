#include "system.h"

#include <glide/zone.h>

#include <time.h>

namespace keyglide {

int64_t SystemClock::uptimeMs() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::chrono::system_clock::time_point SystemClock::now() const {
    return std::chrono::system_clock::now();
}

std::string SystemZone::current() const {
    return glide::currentZoneId();
}

} // namespace keyglide
