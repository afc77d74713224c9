#include "calendar.h"

#include <glide/zone.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace history {

namespace {

// What a key needs from the calendar about one moment.
struct Fields {
    int32_t year, month, day, hour, minute, second, millisecond;
    int64_t offsetMs;
};

class SharedCalendar {
public:
    static SharedCalendar& instance() {
        static SharedCalendar shared;
        return shared;
    }

    // The fields of `date`, or of `days` calendar days after it (carrying into months and years).
    Fields fields(Date date, int32_t days = 0) {
        const std::string zone = glide::followSystemZone();
        std::lock_guard lock(m_mutex);
        UErrorCode status = U_ZERO_ERROR;
        if (!m_calendar || zone != m_zone) {
            auto* adopted = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone));
            if (!m_calendar)
                m_calendar =
                    std::make_unique<icu::GregorianCalendar>(adopted, icu::Locale::getRoot(), status);
            else
                m_calendar->adoptTimeZone(adopted);
            if (U_FAILURE(status)) {
                m_calendar.reset();
                throw std::runtime_error("cannot create the calendar");
            }
            m_zone = zone;
        }
        auto& calendar = *m_calendar;
        calendar.setTime(static_cast<UDate>(date.time().time_since_epoch().count()), status);
        if (days != 0) calendar.add(UCAL_DATE, days, status);
        Fields out{};
        out.year = calendar.get(UCAL_YEAR, status);
        out.month = calendar.get(UCAL_MONTH, status) + 1;
        out.day = calendar.get(UCAL_DATE, status);
        out.hour = calendar.get(UCAL_HOUR_OF_DAY, status);
        out.minute = calendar.get(UCAL_MINUTE, status);
        out.second = calendar.get(UCAL_SECOND, status);
        out.millisecond = calendar.get(UCAL_MILLISECOND, status);
        out.offsetMs =
            int64_t{calendar.get(UCAL_ZONE_OFFSET, status)} + calendar.get(UCAL_DST_OFFSET, status);
        if (U_FAILURE(status)) throw std::range_error("date outside the calendar");
        return out;
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<icu::GregorianCalendar> m_calendar;
    std::string m_zone;
};

std::string formatDay(const Fields& f) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
    return text;
}

// The day key of the oldest day kept. A key sorts before it exactly when its day does, as the day
// comes first and is as wide as the cutoff.
std::string retentionCutoff(int64_t days, Date now) {
    // Beyond a few centuries either way the answer no longer changes, and the day keys stay four
    // digits wide so that they still compare as text.
    constexpr int64_t bound = 100000;
    const auto back = static_cast<int32_t>(1 - std::clamp(days, -bound, bound));
    return formatDay(SharedCalendar::instance().fields(now, back));
}

} // namespace

std::string dayKey(Date date) {
    return formatDay(SharedCalendar::instance().fields(date));
}

std::string bucketKey(Date date, std::string_view app) {
    const Fields f = SharedCalendar::instance().fields(date);
    // The hour's start is taken back from the moment itself rather than resolved from wall-clock
    // fields: in the repeated hour at the end of daylight saving time the wall clock names two starts.
    const int64_t intoHour = (int64_t{f.minute} * 60 + f.second) * 1000 + f.millisecond;
    const int64_t startMs = date.time().time_since_epoch().count() - intoHour;
    std::string key = formatDay(f);
    key += '|';
    key += std::to_string(f.hour);
    key += '|';
    key += std::to_string(f.offsetMs / 1000);
    key += '|';
    key += std::to_string(startMs / 1000); // truncated toward zero
    key += '|';
    // A "|" in the app would make a key of six parts, which the next load rejects with every other
    // row. Desktop ids never hold one, but a window class taken as the id may.
    for (const char c : app) key += c == '|' ? '_' : c;
    return key;
}

Rows withoutApps(const Rows& rows) {
    Rows out;
    for (const auto& [key, stats] : rows) {
        // Keys come from bucketKey or passed the five-part check on load; one without a separator
        // keeps its key rather than losing the row.
        const auto bar = key.rfind('|');
        out[bar == std::string::npos ? key : key.substr(0, bar + 1)] += stats;
    }
    return out;
}

Rows retained(const Rows& rows, int64_t days, Date now) {
    return Rows(rows.lower_bound(retentionCutoff(days, now)), rows.end());
}

size_t pruneRetained(Rows& rows, int64_t days, Date now, std::vector<std::string>* dropped) {
    const auto end = rows.lower_bound(retentionCutoff(days, now));
    size_t count = 0;
    if (dropped) {
        // The keys move out of their nodes rather than being copied.
        while (rows.begin() != end) {
            dropped->push_back(std::move(rows.extract(rows.begin()).key()));
            ++count;
        }
    } else {
        count = static_cast<size_t>(std::distance(rows.begin(), end));
        rows.erase(rows.begin(), end);
    }
    return count;
}

} // namespace history
