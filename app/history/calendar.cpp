#include "calendar.h"

#include <glide/zone.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace keyglide::history {

namespace {

constexpr int64_t hourMs = 3'600'000;
constexpr int64_t dayMs = 24 * hourMs;

int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a % b < 0) != (b < 0) ? 1 : 0);
}

int64_t msOf(Date date) {
    return date.time().time_since_epoch().count();
}

// The offset in milliseconds of the zone that glide::followSystemZone() made current.
int64_t offsetMs(int64_t ms) {
    return glide::utcOffset(ms) * 1000;
}

// The first instant in (from, to] whose offset is `offset` (when `same`) or is not (otherwise),
// given that `to` has that property and `from` has not. Zones change their offset months apart,
// so within an hour or a day there is one change to find.
int64_t firstInstant(int64_t from, int64_t to, int64_t offset, bool same) {
    while (to - from > 1) {
        const int64_t mid = from + (to - from) / 2;
        if ((offsetMs(mid) == offset) == same)
            to = mid;
        else
            from = mid;
    }
    return to;
}

// The first instant of the calendar hour that contains `ms`. Where the offset changes inside that
// hour (the 30-minute change of Lord Howe, Chatham's at :45) the hour begins at the change, unless
// the clock only jumped forward within the same hour, which then began before the change. A change
// that turns the clock back starts a new hour of the same number: a repeated hour is its own row.
int64_t hourStart(int64_t ms) {
    int64_t offset = offsetMs(ms);
    int64_t start = ms;
    for (int changes = 0; changes < 4; ++changes) {
        const int64_t hour = floorDiv(ms + offset, hourMs);
        const int64_t candidate = hour * hourMs - offset;
        if (offsetMs(candidate) == offset) return candidate;
        start = firstInstant(candidate, ms, offset, true);
        const int64_t before = offsetMs(start - 1);
        if (before > offset || floorDiv(start - 1 + before, hourMs) != hour) return start;
        ms = start - 1;
        offset = before;
    }
    return start;
}

// The first instant of the calendar hour after the one that contains `ms`, by the same rules.
int64_t hourEnd(int64_t ms) {
    int64_t offset = offsetMs(ms);
    int64_t end = ms + 1;
    for (int changes = 0; changes < 4; ++changes) {
        const int64_t hour = floorDiv(ms + offset, hourMs);
        const int64_t candidate = (hour + 1) * hourMs - offset;
        if (offsetMs(candidate - 1) == offset) return candidate;
        end = firstInstant(ms, candidate - 1, offset, false);
        const int64_t after = offsetMs(end);
        if (after < offset || floorDiv(end + after, hourMs) != hour) return end;
        ms = end;
        offset = after;
    }
    return end;
}

// What a key needs from the calendar about one moment.
struct Fields {
    int32_t year, month, day, hour;
    int64_t offsetMs;
};

// Year, month and day of a local calendar day. The zone's part (its offsets) is done before: this
// calendar runs in UTC on local time and keeps the Gregorian calendar's switch from the Julian one
// in 1582.
class CivilCalendar {
public:
    static CivilCalendar& instance() {
        static CivilCalendar shared;
        return shared;
    }

    void date(int64_t localMs, Fields& out) {
        std::lock_guard lock(m_mutex);
        UErrorCode status = U_ZERO_ERROR;
        m_calendar.setTime(static_cast<UDate>(localMs), status);
        out.year = m_calendar.get(UCAL_YEAR, status);
        out.month = m_calendar.get(UCAL_MONTH, status) + 1;
        out.day = m_calendar.get(UCAL_DATE, status);
        if (U_FAILURE(status)) throw std::range_error("date outside the calendar");
    }

private:
    CivilCalendar() : m_calendar(icu::TimeZone::getGMT()->clone(), icu::Locale::getRoot(), m_status) {
        if (U_FAILURE(m_status)) throw std::runtime_error("cannot create the calendar");
    }

    UErrorCode m_status = U_ZERO_ERROR;
    std::mutex m_mutex;
    icu::GregorianCalendar m_calendar;
};

Fields fieldsOf(int64_t ms) {
    glide::followSystemZone();
    Fields out{};
    out.offsetMs = offsetMs(ms);
    const int64_t local = ms + out.offsetMs;
    CivilCalendar::instance().date(local, out);
    out.hour = static_cast<int32_t>(floorDiv(local, hourMs) - floorDiv(local, dayMs) * 24);
    return out;
}

std::string formatDay(const Fields& f) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
    return text;
}

// The first and the last local day whose keys have a four-digit year, 0001-01-01 (of the Julian
// calendar) and 9999-12-31, as days since 1970-01-01. Outside them keys no longer sort as text.
constexpr int64_t firstKeyDay = -719164;
constexpr int64_t lastKeyDay = 2932896;

// The day key of the oldest day kept: every key that sorts before it goes. Empty when every row is
// kept; nullopt when none is.
std::optional<std::string> retentionCutoff(int64_t days, Date now) {
    glide::followSystemZone();
    const int64_t today = glide::localDay(msOf(now));
    int64_t cutoff = 0;
    // today + 1 - days, of which only the subtraction can overflow (today is within ±10^14).
    if (__builtin_sub_overflow(today + 1, days, &cutoff)) {
        if (days > 0) return std::string();
        return std::nullopt;
    }
    if (cutoff < firstKeyDay) return std::string();
    if (cutoff > lastKeyDay) return std::nullopt;
    Fields f{};
    CivilCalendar::instance().date(cutoff * dayMs, f);
    return formatDay(f);
}

// The moment whose local time is `localMs`: the earliest of several (a repeated time), or the
// first moment after the gap that skips it. Offsets stay within a day of UTC, so the offsets a
// day before and after cover every instant that can have that local time.
int64_t fromLocal(int64_t localMs) {
    glide::followSystemZone();
    const int64_t before = offsetMs(localMs - dayMs);
    const int64_t after = offsetMs(localMs + dayMs);
    std::optional<int64_t> found;
    for (const int64_t offset : {before, offsetMs(localMs), after}) {
        const int64_t ms = localMs - offset;
        if (offsetMs(ms) == offset && (!found || ms < *found)) found = ms;
    }
    if (found) return *found;
    if (after > before) {
        // In the gap: before it the offset is `before`, from the change on it is `after`.
        return firstInstant(localMs - after, localMs - before, after, true);
    }
    return localMs - offsetMs(localMs);
}

} // namespace

Date addDays(Date date, int64_t days) {
    glide::followSystemZone();
    const int64_t ms = msOf(date);
    int64_t shift = 0;
    int64_t local = 0;
    if (__builtin_mul_overflow(days, dayMs, &shift) ||
        __builtin_add_overflow(ms + offsetMs(ms), shift, &local) ||
        local < std::numeric_limits<int64_t>::min() / 2 || local > std::numeric_limits<int64_t>::max() / 2)
        throw std::range_error("date outside the calendar");
    return std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(fromLocal(local)));
}

Date atHour(Date date, int hour) {
    glide::followSystemZone();
    const int64_t day = glide::localDay(msOf(date));
    return std::chrono::sys_time<std::chrono::milliseconds>(
        std::chrono::milliseconds(fromLocal(day * dayMs + static_cast<int64_t>(hour) * hourMs)));
}

std::string dayKey(Date date) {
    return formatDay(fieldsOf(msOf(date)));
}

bool sortableDay(Date date) {
    glide::followSystemZone();
    const int64_t day = glide::localDay(msOf(date));
    return firstKeyDay <= day && day <= lastKeyDay;
}

HourSpan hourSpan(Date date) {
    glide::followSystemZone();
    const int64_t ms = msOf(date);
    return HourSpan{hourStart(ms), hourEnd(ms)};
}

std::string bucketKey(Date date, std::string_view app) {
    const int64_t ms = msOf(date);
    const Fields f = fieldsOf(ms);
    // The start is truncated toward zero.
    return BucketKey{formatDay(f), f.hour, f.offsetMs / 1000, hourStart(ms) / 1000, std::string(app)}
        .format();
}

std::string BucketKey::format() const {
    std::string key = day;
    key += '|';
    key += std::to_string(hour);
    key += '|';
    key += std::to_string(offsetSeconds);
    key += '|';
    key += std::to_string(startSeconds);
    key += '|';
    // A "|" in the app would make a key of six parts, which the next load rejects with every other
    // row. Desktop ids never hold one, but a window class taken as the id may.
    for (const char c : app) key += c == '|' ? '_' : c;
    return key;
}

std::optional<BucketKey> BucketKey::parse(std::string_view key) {
    if (!hasFiveParts(key)) return std::nullopt;
    std::string_view parts[5];
    for (size_t i = 0, from = 0; i < 5; ++i) {
        const size_t bar = i < 4 ? key.find('|', from) : key.size();
        parts[i] = key.substr(from, bar - from);
        from = bar + 1;
    }
    auto number = [](std::string_view text, int64_t& out) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return !text.empty() && error == std::errc() && end == text.data() + text.size();
    };
    const std::string_view day = parts[0];
    const bool dayShape =
        day.size() == 10 && day[4] == '-' && day[7] == '-' &&
        std::all_of(day.begin(), day.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); });
    BucketKey parsed;
    if (!dayShape || !number(parts[1], parsed.hour) || !number(parts[2], parsed.offsetSeconds) ||
        !number(parts[3], parsed.startSeconds))
        return std::nullopt;
    parsed.day = day;
    parsed.app = parts[4];
    return parsed;
}

HourSpan BucketKey::span() const {
    return hourSpan(Date(std::chrono::sys_time<std::chrono::seconds>(std::chrono::seconds(startSeconds))));
}

bool BucketKey::hasFiveParts(std::string_view key) {
    return std::count(key.begin(), key.end(), '|') == 4;
}

std::string_view BucketKey::appOf(std::string_view key) {
    const size_t bar = key.rfind('|');
    return bar == std::string_view::npos ? std::string_view() : key.substr(bar + 1);
}

std::string_view BucketKey::withoutApp(std::string_view key) {
    const size_t bar = key.rfind('|');
    return bar == std::string_view::npos ? key : key.substr(0, bar + 1);
}

std::string_view BucketKey::dayOf(std::string_view key) {
    const size_t bar = key.find('|');
    return bar == std::string_view::npos ? std::string_view() : key.substr(0, bar);
}

std::optional<int> BucketKey::hourOf(std::string_view key) {
    const size_t first = key.find('|');
    if (first == std::string_view::npos) return std::nullopt;
    const std::string_view rest = key.substr(first + 1);
    const size_t bar = rest.find('|');
    // "1" never matches "10": the digits run up to the next "|".
    if (bar == std::string_view::npos || bar == 0 || bar > 2) return std::nullopt;
    const std::string_view digits = rest.substr(0, bar);
    if (digits.size() == 2 && digits[0] == '0') return std::nullopt;
    int hour = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        hour = hour * 10 + (c - '0');
    }
    if (hour > 23) return std::nullopt;
    return hour;
}

BucketKey::RowRange BucketKey::rowsOfDays(const Rows& rows, std::string_view first, std::string_view last) {
    // The first text after every key that begins with `last`: its last character one higher.
    std::string end(last);
    if (!end.empty()) end.back() = static_cast<char>(end.back() + 1);
    const auto begin = rows.lower_bound(std::string(first));
    if (std::string_view(end) <= first) return {begin, begin};
    return {begin, rows.lower_bound(end)};
}

Rows withoutApps(const Rows& rows) {
    Rows out;
    // Keys come from bucketKey or passed the five-part check on load; one without a separator
    // keeps its key rather than losing the row.
    for (const auto& [key, stats] : rows) out[std::string(BucketKey::withoutApp(key))] += stats;
    return out;
}

Rows retained(const Rows& rows, int64_t days, Date now) {
    const auto cutoff = retentionCutoff(days, now);
    if (!cutoff) return {};
    return Rows(rows.lower_bound(*cutoff), rows.end());
}

std::vector<std::string> expiredKeys(const Rows& rows, int64_t days, Date now) {
    const auto cutoff = retentionCutoff(days, now);
    const auto end = cutoff ? rows.lower_bound(*cutoff) : rows.end();
    std::vector<std::string> keys;
    for (auto row = rows.begin(); row != end; ++row) keys.push_back(row->first);
    return keys;
}

size_t pruneRetained(Rows& rows, int64_t days, Date now, std::vector<std::string>* dropped) {
    const auto cutoff = retentionCutoff(days, now);
    const auto end = cutoff ? rows.lower_bound(*cutoff) : rows.end();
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

} // namespace keyglide::history
