#pragma once

#include "platform/platform.h"

namespace keyglide {

// A clock that moves only when the test moves it. advance() keeps the monotonic and the wall
// clock in step, as time passes on a real machine; the other setters make them disagree, as a
// change of the system time or a suspend does.
class ManualClock : public Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit ManualClock(TimePoint wall = TimePoint{}, int64_t uptimeMs = 1'000'000)
        : m_uptime(uptimeMs), m_wall(wall) {}

    int64_t uptimeMs() const override { return m_uptime; }
    TimePoint now() const override { return m_wall; }

    void advance(int64_t ms) {
        m_uptime += ms;
        m_wall += std::chrono::milliseconds(ms);
    }
    // The system time was set: only the wall clock moves.
    void jumpWall(int64_t ms) { m_wall += std::chrono::milliseconds(ms); }
    void setWall(TimePoint wall) { m_wall = wall; }
    void setUptime(int64_t ms) { m_uptime = ms; }

private:
    int64_t m_uptime;
    TimePoint m_wall;
};

} // namespace keyglide
