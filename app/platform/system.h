#pragma once

#include "platform.h"

namespace keyglide {

// CLOCK_MONOTONIC, which stands still while the machine sleeps, and the system's wall clock.
class SystemClock : public Clock {
public:
    int64_t uptimeMs() const override;
    std::chrono::system_clock::time_point now() const override;
};

// TZ when set, else the /etc/localtime link: the zone the shared calendar follows.
class SystemZone : public ZoneSource {
public:
    std::string current() const override;
};

} // namespace keyglide
