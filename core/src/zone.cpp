#include "glide/zone.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <unistd.h>

#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace glide {

std::string currentZoneId() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string id = tz;
        if (id.front() == ':') id.erase(0, 1);
        // An absolute path names a zone file; the id is what follows the zoneinfo folder.
        if (auto at = id.find("zoneinfo/"); id.front() == '/' && at != std::string::npos)
            id = id.substr(at + 9);
        if (!id.empty()) return id;
    }
    char target[PATH_MAX];
    ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        std::string link(target, static_cast<size_t>(n));
        if (auto at = link.find("zoneinfo/"); at != std::string::npos) return link.substr(at + 9);
    }
    return "UTC";
}

std::string followSystemZone() {
    static std::mutex mutex;
    static std::string applied;
    std::string id = currentZoneId();
    std::lock_guard lock(mutex);
    if (id != applied) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
        tzset();
        applied = id;
    }
    return applied;
}

} // namespace glide
