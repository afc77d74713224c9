#include "system.h"

#include <glide/zone.h>

#include <QSocketNotifier>

#include <cstdlib>
#include <filesystem>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

namespace keyglide {

int64_t SystemClock::uptimeMs() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::chrono::system_clock::time_point SystemClock::now() const {
    return std::chrono::system_clock::now();
}

SystemZone::SystemZone(std::string link) : m_link(std::move(link)) {
    const std::string folder = std::filesystem::path(m_link).parent_path().string();
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The link is replaced (a new one renamed over it), removed or made: each is an entry of its
    // folder. A change of the zone file it points to keeps the zone's name.
    constexpr uint32_t events =
        IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DONT_FOLLOW | IN_ONLYDIR;
    if (m_watch >= 0 && inotify_add_watch(m_watch, folder.c_str(), events) < 0) {
        ::close(m_watch);
        m_watch = -1;
    }
    if (m_watch < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(m_watch, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { changed(); });
    // The calendar's zone is this link's too: it need not read the link at every date it computes.
    m_calendarsLink = m_link == "/etc/localtime";
    if (m_calendarsLink) glide::watchSystemZone(true);
}

SystemZone::~SystemZone() {
    if (m_calendarsLink) glide::watchSystemZone(false);
    m_notifier.reset();
    if (m_watch >= 0) ::close(m_watch);
}

void SystemZone::changed() {
    const std::string name = std::filesystem::path(m_link).filename().string();
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_watch, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A lost event or a lost watch may hide a change of the link.
            if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED)) || (event->len > 0 && name == event->name)) {
                m_linked.reset();
                if (m_calendarsLink) glide::systemZoneMayHaveChanged();
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

std::string SystemZone::current() const {
    if (const char* tz = std::getenv("TZ"); (tz && *tz) || m_watch < 0)
        return glide::currentZoneId(m_link.c_str());
    if (!m_linked) m_linked = glide::currentZoneId(m_link.c_str());
    return *m_linked;
}

} // namespace keyglide
