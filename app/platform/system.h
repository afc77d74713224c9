#pragma once

#include "platform.h"

#include <memory>
#include <optional>
#include <string>

class QSocketNotifier;

namespace keyglide {

// CLOCK_MONOTONIC, which stands still while the machine sleeps, and the system's wall clock.
class SystemClock : public Clock {
public:
    int64_t uptimeMs() const override;
    std::chrono::system_clock::time_point now() const override;
};

// TZ when set, else the /etc/localtime link: the zone the shared calendar follows. The link is read
// again only after its folder reported a change of that name (an inotify watch, delivered by the
// event loop of the thread that made the object), so that the one-second clock asks the system
// nothing while the zone stays; without a watch every call reads the link. Watching /etc/localtime
// itself, it tells the shared calendar too, which then reads the link only after such a report.
class SystemZone : public ZoneSource {
public:
    explicit SystemZone(std::string link = "/etc/localtime");
    ~SystemZone() override;
    SystemZone(const SystemZone&) = delete;
    SystemZone& operator=(const SystemZone&) = delete;

    std::string current() const override;

private:
    void changed();

    std::string m_link;
    int m_watch = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    mutable std::optional<std::string> m_linked; // the link's zone while no change was reported
    bool m_calendarsLink = false;                // the link is the system's: the calendar is told
};

} // namespace keyglide
