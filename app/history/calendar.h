#pragma once

#include <glide/counter.h>
#include <glide/stats.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keyglide::history {

using Rows = glide::Rows;

// A moment on the wall clock, in milliseconds since 1970 UTC. Any std::chrono::sys_time converts to
// it implicitly (system_clock::now() included); milliseconds because the nanosecond
// system_clock::time_point only reaches the years 1678 to 2262.
class Date {
public:
    template <class Duration>
    Date(std::chrono::sys_time<Duration> time) : m_ms(std::chrono::floor<std::chrono::milliseconds>(time)) {}

    std::chrono::sys_time<std::chrono::milliseconds> time() const { return m_ms; }

private:
    std::chrono::sys_time<std::chrono::milliseconds> m_ms;
};

// "%04d-%02d-%02d" of the date in the shared calendar: the process-wide Gregorian calendar in the
// system's current time zone, which follows changes of the zone at the next call.
std::string dayKey(Date date);

// Whether the local day of `date` lies in the years 1 to 9999, whose day keys sort as the days do.
// Outside them a key loses the era (the last day of 1 BC is "0001-12-31") or grows a fifth digit
// ("10000-01-01" sorts before "9999-12-31"): no row is filed under such a day.
bool sortableDay(Date date);

// The calendar hour that contains the date: its first instant and the first instant of the next
// hour, in milliseconds since 1970 UTC. An hour is shorter (or longer) than 3 600 000 ms where the
// zone's offset changes by other than a whole hour inside it.
struct HourSpan {
    int64_t start;
    int64_t end;
    bool contains(int64_t ms) const { return start <= ms && ms < end; }
};
HourSpan hourSpan(Date date);

// Calendar day addition: the moment `days` local days after `date` (before it when negative) at the
// same local time of day. A local time that the new day has twice (the clock was set back) is its
// first occurrence; one that the day skips (the clock was set forward) becomes the first moment
// after the gap. Throws std::range_error far outside the calendar.
Date addDays(Date date, int64_t days);

// The moment hour:00:00 (0 to 23) on the local day of `date`, by the same rules.
Date atHour(Date date, int hour);

// day|hour|offset from GMT in seconds|start of the hour in seconds since 1970|app
std::string bucketKey(Date date, std::string_view app);

// The parts of a bucket key, read and written in one place: nothing else takes a key apart.
struct BucketKey {
    std::string day; // "YYYY-MM-DD" in the zone of the hour
    int64_t hour = 0;
    int64_t offsetSeconds = 0; // the zone's offset from GMT then
    int64_t startSeconds = 0;  // the hour's first second since 1970
    std::string app;           // empty when the rows are not broken down by application

    // None unless the key has five parts, a day, and whole numbers for the hour, offset and start.
    static std::optional<BucketKey> parse(std::string_view key);
    // The key's text; a "|" in the app becomes "_", so that the key keeps its five parts.
    std::string format() const;
    // The calendar hour of the key's start, as hourSpan() gives it.
    HourSpan span() const;

    // What a load checks of every stored key, without taking it apart: five parts.
    static bool hasFiveParts(std::string_view key);
    // The application part (after the last "|"), and the key without it (up to that "|").
    static std::string_view appOf(std::string_view key);
    static std::string_view withoutApp(std::string_view key);
    // The day part (up to the first "|"; empty without one) and the hour part, read in place. The
    // hour is a decimal 0 to 23 without a leading zero, followed by "|"; none for anything else.
    static std::string_view dayOf(std::string_view key);
    static std::optional<int> hourOf(std::string_view key);

    // Keys begin with their day and days sort as text, so the rows of the days `first` to `last`
    // ("YYYY-MM-DD") are one stretch of the map: from `first` up to the first text after every key
    // that begins with `last`. Keys that sort among those days without naming one ("2025-03-0",
    // "2025-03-05zz") lie in it too. Found by the map's order; the cost is the rows inside. Days
    // given the wrong way round make an empty stretch.
    using RowRange = std::pair<Rows::const_iterator, Rows::const_iterator>;
    static RowRange rowsOfDays(const Rows& rows, std::string_view first, std::string_view last);

    bool operator==(const BucketKey&) const = default;
};

// Every row re-keyed without its application part; rows that then share a key are summed.
Rows withoutApps(const Rows& rows);

// The rows of today and the days - 1 days before it (whole calendar days).
Rows retained(const Rows& rows, int64_t days, Date now);

// Drops in place the rows that retained() leaves out and returns how many went, appending their
// keys to `dropped` when given. Keys begin with their day, so those rows are the map's first:
// the cost is what goes, not the whole map.
size_t pruneRetained(Rows& rows, int64_t days, Date now, std::vector<std::string>* dropped = nullptr);
// The keys of the rows that retained() leaves out, in key order, without changing the rows.
std::vector<std::string> expiredKeys(const Rows& rows, int64_t days, Date now);

} // namespace keyglide::history
