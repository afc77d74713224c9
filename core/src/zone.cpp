#include "glide/zone.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <unistd.h>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace glide {

std::string currentZoneId() {
    return currentZoneId("/etc/localtime");
}

std::string currentZoneId(const char* link) {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string id = tz;
        if (id.front() == ':') id.erase(0, 1);
        // An absolute path names a zone file; the id is what follows the zoneinfo folder.
        if (auto at = id.find("zoneinfo/"); id.front() == '/' && at != std::string::npos)
            id = id.substr(at + 9);
        if (!id.empty()) return id;
    }
    char target[PATH_MAX];
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0) {
        const std::string zoneFile(target, static_cast<size_t>(n));
        if (auto at = zoneFile.find("zoneinfo/"); at != std::string::npos) return zoneFile.substr(at + 9);
    }
    return "UTC";
}

namespace {

std::atomic<int> zoneWatchers{0};
// Counts the watchers' reports, so that a report during a read of the link is not lost.
std::atomic<uint64_t> zoneReports{0};

} // namespace

void watchSystemZone(bool watching) {
    zoneWatchers.fetch_add(watching ? 1 : -1);
    systemZoneMayHaveChanged();
}

void systemZoneMayHaveChanged() {
    zoneReports.fetch_add(1);
}

std::string followSystemZone() {
    static std::mutex mutex;
    static std::string applied;
    // The reports counted when the link was read for `applied`; none when TZ named it.
    static std::optional<uint64_t> readAt;
    const char* tz = std::getenv("TZ");
    std::lock_guard lock(mutex);
    std::string id;
    if (tz && *tz) {
        id = currentZoneId();
        readAt.reset();
    } else {
        const uint64_t reports = zoneReports.load();
        if (zoneWatchers.load() > 0 && readAt == reports) return applied;
        id = currentZoneId();
        readAt = reports;
    }
    if (id != applied) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
        tzset();
        applied = id;
    } else if (tz && *tz) {
        // Someone else may have run tzset() under another TZ in between; with TZ set the C library
        // answers from memory when nothing changed (without TZ it would stat /etc/localtime).
        tzset();
    }
    return applied;
}

int64_t utcOffset(int64_t ms) {
    // Zone changes happen on whole seconds; floor so that instants before 1970 stay in their second.
    const time_t seconds = static_cast<time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    tm local{};
    // localtime_r takes the C library's zone lock; it fails only for years beyond an int.
    if (localtime_r(&seconds, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

int64_t localDay(int64_t ms) {
    constexpr int64_t day = 86'400'000;
    const int64_t local = ms + utcOffset(ms) * 1000;
    return local / day - (local % day < 0 ? 1 : 0);
}

} // namespace glide
