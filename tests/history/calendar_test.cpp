#include "history/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "support.h"

namespace history = keyglide::history;

namespace {

using keyglide::history::Rows;

history::Date at(int64_t seconds) {
    return std::chrono::sys_seconds{std::chrono::seconds{seconds}};
}

std::vector<std::string> keys(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.first);
    return out;
}

TEST(Calendar, BucketKeysNameTheHourInTheZone) {
    struct Row {
        const char* name;
        const char* zone;
        int64_t at;
        const char* app;
        const char* key;
    };
    const Row rows[] = {
        {"one hour ahead, breakdown off", "Europe/Berlin", 1709645400, "", "2024-03-05|14|3600|1709643600|"},
        {"one hour ahead, with the app", "Europe/Berlin", 1709645400, "org.gnome.TextEditor",
         "2024-03-05|14|3600|1709643600|org.gnome.TextEditor"},
        {"utc", "UTC", 1709645400, "", "2024-03-05|13|0|1709643600|"},
        {"repeated hour, first at its start", "America/New_York", 1730610000, "",
         "2024-11-03|1|-14400|1730610000|"},
        {"repeated hour, first at its end", "America/New_York", 1730613599, "",
         "2024-11-03|1|-14400|1730610000|"},
        {"repeated hour, second at its start", "America/New_York", 1730613600, "",
         "2024-11-03|1|-18000|1730613600|"},
        {"repeated hour, second at its end", "America/New_York", 1730617199, "",
         "2024-11-03|1|-18000|1730613600|"},
        {"hour after the repeated one", "America/New_York", 1730617200, "",
         "2024-11-03|2|-18000|1730617200|"},
        {"last hour before the skipped one", "America/New_York", 1710053999, "",
         "2024-03-10|1|-18000|1710050400|"},
        {"hour after the skipped one", "America/New_York", 1710054000, "", "2024-03-10|3|-14400|1710054000|"},
        {"half-hour zone", "Asia/Kolkata", 1709629200, "", "2024-03-05|14|19800|1709627400|"},
        {"negative half-hour zone", "America/St_Johns", 1709647199, "", "2024-03-05|10|-12600|1709645400|"},
        {"quarter-hour zone", "Asia/Kathmandu", 1709645400, "", "2024-03-05|19|20700|1709644500|"},
        {"before 1970 the start is negative", "UTC", -1, "", "1969-12-31|23|0|-3600|"},
        {"app with a quote", "UTC", 0, "it's.app", "1970-01-01|0|0|0|it's.app"},
        {"app with the separator", "UTC", 0, "odd|class", "1970-01-01|0|0|0|odd_class"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv tz("TZ", row.zone);
        EXPECT_EQ(history::bucketKey(at(row.at), row.app), row.key);
        EXPECT_EQ(history::dayKey(at(row.at)), std::string(row.key).substr(0, 10));
    }
}

// Zones whose rules changed after the tz data that ICU 72 carries: the offsets are the system's.
TEST(Calendar, OffsetsComeFromTheSystemZoneDatabase) {
    struct Row {
        const char* zone;
        int64_t at;
        const char* key;
    };
    const int64_t july = 1751371200;    // 2025-07-01 12:00 UTC
    const int64_t january = 1737028800; // 2025-01-16 12:00 UTC
    const Row rows[] = {
        {"Africa/Cairo", july, "2025-07-01|15|10800|1751371200|"},
        {"Egypt", july, "2025-07-01|15|10800|1751371200|"},
        {"America/Mexico_City", july, "2025-07-01|6|-21600|1751371200|"},
        {"America/Bahia_Banderas", july, "2025-07-01|6|-21600|1751371200|"},
        {"America/Chihuahua", january, "2025-01-16|6|-21600|1737028800|"},
        {"America/Mazatlan", july, "2025-07-01|5|-25200|1751371200|"},
        {"America/Merida", july, "2025-07-01|6|-21600|1751371200|"},
        {"America/Monterrey", july, "2025-07-01|6|-21600|1751371200|"},
        {"America/Ojinaga", july, "2025-07-01|7|-18000|1751371200|"},
        {"Mexico/BajaSur", july, "2025-07-01|5|-25200|1751371200|"},
        {"Mexico/General", july, "2025-07-01|6|-21600|1751371200|"},
        {"America/Asuncion", july, "2025-07-01|9|-10800|1751371200|"},
        {"America/Nuuk", july, "2025-07-01|11|-3600|1751371200|"},
        {"America/Godthab", july, "2025-07-01|11|-3600|1751371200|"},
        {"America/Scoresbysund", july, "2025-07-01|11|-3600|1751371200|"},
        {"Asia/Almaty", july, "2025-07-01|17|18000|1751371200|"},
        {"Asia/Qostanay", july, "2025-07-01|17|18000|1751371200|"},
        {"Antarctica/Vostok", july, "2025-07-01|17|18000|1751371200|"},
        {"Antarctica/Casey", july, "2025-07-01|20|28800|1751371200|"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.zone);
        testsupport::ScopedEnv tz("TZ", row.zone);
        EXPECT_EQ(history::bucketKey(at(row.at), ""), row.key);
        EXPECT_EQ(history::dayKey(at(row.at)), std::string(row.key).substr(0, 10));
    }
}

// Where the offset changes by other than a whole hour, an hour begins at the change, or before it
// when the clock only jumps forward inside the hour.
TEST(Calendar, HoursStartAtChangesOffTheWholeHour) {
    struct Row {
        const char* name;
        const char* zone;
        int64_t at;
        const char* key;
        int64_t end; // of the hour's span, in seconds
    };
    const Row rows[] = {
        {"last second before Lord Howe's half-hour gap", "Australia/Lord_Howe", 1728142199,
         "2024-10-06|1|37800|1728138600|", 1728142200},
        {"02:30 just after the gap starts hour 2", "Australia/Lord_Howe", 1728142200,
         "2024-10-06|2|39600|1728142200|", 1728144000},
        {"inside the short hour", "Australia/Lord_Howe", 1728143100, "2024-10-06|2|39600|1728142200|",
         1728144000},
        {"the next hour is whole again", "Australia/Lord_Howe", 1728144000, "2024-10-06|3|39600|1728144000|",
         1728147600},
        {"first 01:59:59 before Lord Howe falls back", "Australia/Lord_Howe", 1743865199,
         "2025-04-06|1|39600|1743861600|", 1743865200},
        {"second 01:30 starts a repeated half hour", "Australia/Lord_Howe", 1743865200,
         "2025-04-06|1|37800|1743865200|", 1743867000},
        {"inside the repeated half hour", "Australia/Lord_Howe", 1743866100, "2025-04-06|1|37800|1743865200|",
         1743867000},
        {"02:44:59 before Chatham's gap", "Pacific/Chatham", 1727531999, "2024-09-29|2|45900|1727529300|",
         1727532000},
        {"03:45 after the gap: a quarter hour", "Pacific/Chatham", 1727532000,
         "2024-09-29|3|49500|1727532000|", 1727532900},
        {"03:44:59 before Chatham falls back", "Pacific/Chatham", 1743861599,
         "2025-04-06|3|49500|1743858900|", 1743861600},
        {"02:45 after falling back", "Pacific/Chatham", 1743861600, "2025-04-06|2|45900|1743861600|",
         1743862500},
        // Athens left its mean solar time at 00:00:59, jumping to 00:26:08: one hour 0 of 34:52 minutes.
        {"forward inside the hour: it began before the change", "Europe/Athens", -1686101400,
         "1916-07-28|0|7200|-1686101692|", -1686099600},
        {"the same hour before the change", "Europe/Athens", -1686101692, "1916-07-28|0|5692|-1686101692|",
         -1686099600},
        {"whole hours stay whole", "America/New_York", 1730613600, "2024-11-03|1|-18000|1730613600|",
         1730617200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv tz("TZ", row.zone);
        EXPECT_EQ(history::bucketKey(at(row.at), ""), row.key);
        const history::HourSpan span = history::hourSpan(at(row.at));
        const auto key = history::BucketKey::parse(row.key);
        ASSERT_TRUE(key);
        EXPECT_EQ(span.start, key->startSeconds * 1000);
        EXPECT_EQ(span.end, row.end * 1000);
        EXPECT_EQ(key->span().start, span.start);
        EXPECT_EQ(key->span().end, span.end);
    }
}

// Hour after hour through a year of changes, each hour starts where the one before ended.
TEST(Calendar, HoursFollowOneAnotherThroughTheChanges) {
    struct Row {
        const char* zone;
        int shorter; // hours shorter than 60 minutes in 2024
    };
    // Lord Howe's half-hour changes shorten one hour each; Chatham's at :45 split two hours each.
    for (const Row row : {Row{"Australia/Lord_Howe", 2}, Row{"Pacific/Chatham", 4},
                          Row{"America/New_York", 0}, Row{"Asia/Kolkata", 0}}) {
        SCOPED_TRACE(row.zone);
        testsupport::ScopedEnv tz("TZ", row.zone);
        int64_t ms = int64_t{1704067200} * 1000; // 2024-01-01 UTC
        history::HourSpan hour = history::hourSpan(at(1704067200));
        int shorter = 0;
        for (int i = 0; i < 24 * 366; ++i) {
            ASSERT_LE(hour.start, ms);
            ASSERT_LT(ms, hour.end);
            ASSERT_LE(hour.end - hour.start, 3'600'000);
            if (hour.end - hour.start < 3'600'000) ++shorter;
            const history::HourSpan next = history::hourSpan(history::Date(
                std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(hour.end))));
            ASSERT_EQ(next.start, hour.end) << "after the hour from " << hour.start;
            ms = hour.end;
            hour = next;
        }
        EXPECT_EQ(shorter, row.shorter);
    }
}

TEST(Calendar, DayKeysArePaddedAndLocal) {
    struct Row {
        const char* name;
        const char* zone;
        int64_t at;
        const char* key;
    };
    const Row rows[] = {
        {"plain day", "UTC", 1709645400, "2024-03-05"},
        // Before 1582 the Gregorian calendar counts Julian dates: 0999-06-20 proleptic is Julian 06-15.
        {"three-digit year", "UTC", -30627028800, "0999-06-15"},
        {"two-digit year", "UTC", -60827630400, "0042-06-15"},
        {"already tomorrow east of Greenwich", "Asia/Kolkata", 1709749800, "2024-03-07"},
        {"still yesterday west of Greenwich", "America/New_York", 1709701199, "2024-03-05"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv tz("TZ", row.zone);
        EXPECT_EQ(history::dayKey(at(row.at)), row.key);
    }
}

// Days are added on the local calendar, not as 86 400 seconds: across a change of offset the
// local time of day stays, and a time the day repeats or skips is resolved one way.
TEST(Calendar, DaysAddOnTheLocalCalendar) {
    struct Row {
        const char* name;
        const char* zone;
        int64_t at;
        int64_t days;
        int64_t expected;
    };
    const Row rows[] = {
        {"noon to noon across spring forward is 23 hours", "America/New_York", 1741453200, 1, 1741536000},
        {"and back again", "America/New_York", 1741536000, -1, 1741453200},
        {"into the skipped half hour: the end of the gap", "America/New_York", 1741419000, 1, 1741503600},
        {"into the repeated hour: its first occurrence", "America/New_York", 1761975000, 1, 1762061400},
        {"from the second occurrence as well", "America/New_York", 1762065000, -1, 1761975000},
        {"a week back over the end of February", "UTC", 1741168800, -6, 1740650400},
        {"a month back", "UTC", 1741168800, -29, 1738663200},
        {"nothing added", "Europe/Berlin", 1743294600, 0, 1743294600},
        {"late evening across Berlin's change", "Europe/Berlin", 1743287400, 1, 1743370200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv tz("TZ", row.zone);
        EXPECT_EQ(history::addDays(at(row.at), row.days).time(), at(row.expected).time());
    }
    testsupport::ScopedEnv tz("TZ", "UTC");
    EXPECT_THROW(history::addDays(at(0), std::numeric_limits<int64_t>::max() / 1000), std::range_error);
}

TEST(Calendar, HoursOfADay) {
    struct Row {
        const char* name;
        const char* zone;
        int64_t at;
        int hour;
        int64_t expected;
    };
    const Row rows[] = {
        {"the skipped hour 2 is 03:00", "America/New_York", 1741536000, 2, 1741503600},
        {"the repeated hour 1 is its first start", "America/New_York", 1762065000, 1, 1762059600},
        {"Lord Howe skips to 02:30", "Australia/Lord_Howe", 1728165600, 2, 1728142200},
        {"a plain hour", "UTC", 1741168800, 0, 1741132800},
        {"the last hour", "UTC", 1741168800, 23, 1741215600},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv tz("TZ", row.zone);
        EXPECT_EQ(history::atHour(at(row.at), row.hour).time(), at(row.expected).time());
    }
}

TEST(Calendar, AChangeOfZoneInsideTheProcessShowsInTheNextKey) {
    const auto moment = at(1709629200);
    {
        testsupport::ScopedEnv tz("TZ", "Asia/Kolkata");
        EXPECT_EQ(history::bucketKey(moment, ""), "2024-03-05|14|19800|1709627400|");
    }
    {
        testsupport::ScopedEnv tz("TZ", "America/New_York");
        EXPECT_EQ(history::bucketKey(moment, ""), "2024-03-05|4|-18000|1709629200|");
    }
    testsupport::ScopedEnv tz("TZ", "Asia/Kolkata");
    EXPECT_EQ(history::dayKey(moment), "2024-03-05");
    EXPECT_EQ(history::bucketKey(moment, "").substr(11), "14|19800|1709627400|");
}

TEST(Calendar, TheSystemClockConvertsToADate) {
    testsupport::ScopedEnv tz("TZ", "UTC");
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    const auto key = history::BucketKey::parse(history::bucketKey(now, ""));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->startSeconds, seconds - seconds % 3600);
}

TEST(Calendar, BucketKeysReadAndWritten) {
    struct Row {
        const char* name;
        std::string key;
        std::optional<history::BucketKey> parts;
    };
    const Row rows[] = {
        {"an application's hour", "2024-03-05|14|3600|1709643600|org.gnome.TextEditor",
         history::BucketKey{"2024-03-05", 14, 3600, 1709643600, "org.gnome.TextEditor"}},
        {"no application", "2024-11-03|1|-18000|1730613600|",
         history::BucketKey{"2024-11-03", 1, -18000, 1730613600, ""}},
        {"before 1970", "1916-07-28|0|5692|-1686101692|",
         history::BucketKey{"1916-07-28", 0, 5692, -1686101692, ""}},
        {"four parts", "2024-03-05|14|3600|1709643600", std::nullopt},
        {"six parts", "2024-03-05|14|3600|1709643600|a|b", std::nullopt},
        {"a word for the hour", "2024-03-05|two|3600|1709643600|", std::nullopt},
        {"an empty offset", "2024-03-05|14||1709643600|", std::nullopt},
        {"a number with a tail", "2024-03-05|14|3600|1709643600s|", std::nullopt},
        {"no day", "|14|3600|1709643600|", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(history::BucketKey::parse(row.key), row.parts);
        if (row.parts) {
            EXPECT_EQ(row.parts->format(), row.key);
        }
    }
    // The key of a moment is the key its parts make; a "|" in the app keeps the five parts.
    testsupport::ScopedEnv tz("TZ", "Europe/Berlin");
    const std::string key = history::bucketKey(at(1709643600), "odd|class");
    const auto parsed = history::BucketKey::parse(key);
    ASSERT_TRUE(parsed) << key;
    EXPECT_EQ(parsed->app, "odd_class");
    EXPECT_EQ(parsed->format(), key);
    EXPECT_EQ(history::BucketKey::appOf(key), "odd_class");
    EXPECT_EQ(history::BucketKey::withoutApp(key), "2024-03-05|14|3600|1709643600|");
    EXPECT_EQ(history::BucketKey::appOf("no separator"), "");
    EXPECT_EQ(history::BucketKey::withoutApp("no separator"), "no separator");
}

TEST(Calendar, BucketKeyPartsAreReadInPlace) {
    struct Row {
        const char* name;
        std::string key;
        std::string day;
        std::optional<int> hour;
        std::string app;
        std::string withoutApp;
    };
    testsupport::ScopedEnv tz("TZ", "Europe/Berlin"); // for the key bucketKey() writes
    const std::string hour14 = "2024-03-05|14|3600|1709643600|";
    const Row rows[] = {
        {"an application's hour", hour14 + "org.gnome.TextEditor", "2024-03-05", 14, "org.gnome.TextEditor",
         hour14},
        {"no application", "2024-11-03|1|-18000|1730613600|", "2024-11-03", 1, "",
         "2024-11-03|1|-18000|1730613600|"},
        {"midnight", "2024-03-05|0|3600|1709593200|", "2024-03-05", 0, "", "2024-03-05|0|3600|1709593200|"},
        {"the last hour", "2024-03-05|23|3600|1709676000|", "2024-03-05", 23, "",
         "2024-03-05|23|3600|1709676000|"},
        {"an app that had the separator, as written", history::bucketKey(at(1709643600), "odd|class"),
         "2024-03-05", 14, "odd_class", hour14},
        {"six parts: the app is after the last separator", hour14 + "a|b", "2024-03-05", 14, "b",
         hour14 + "a|"},
        {"a leading zero", "2024-03-05|01|3600|1709596800|", "2024-03-05", std::nullopt, "",
         "2024-03-05|01|3600|1709596800|"},
        {"hour 24", "2024-03-05|24|3600|1709679600|", "2024-03-05", std::nullopt, "",
         "2024-03-05|24|3600|1709679600|"},
        {"three digits", "2024-03-05|100|3600|1709679600|", "2024-03-05", std::nullopt, "",
         "2024-03-05|100|3600|1709679600|"},
        {"a negative hour", "2024-03-05|-1|3600|1709679600|", "2024-03-05", std::nullopt, "",
         "2024-03-05|-1|3600|1709679600|"},
        {"a word for the hour", "2024-03-05|two|3600|1709643600|", "2024-03-05", std::nullopt, "",
         "2024-03-05|two|3600|1709643600|"},
        {"no separator after the hour", "2024-03-05|1", "2024-03-05", std::nullopt, "1", "2024-03-05|"},
        {"no day", "|14|3600|1709643600|", "", 14, "", "|14|3600|1709643600|"},
        {"no separator", "no separator", "", std::nullopt, "", "no separator"},
        {"empty", "", "", std::nullopt, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(history::BucketKey::dayOf(row.key), row.day);
        EXPECT_EQ(history::BucketKey::hourOf(row.key), row.hour);
        EXPECT_EQ(history::BucketKey::appOf(row.key), row.app);
        EXPECT_EQ(history::BucketKey::withoutApp(row.key), row.withoutApp);
        if (const auto parsed = history::BucketKey::parse(row.key)) {
            EXPECT_EQ(parsed->day, row.day) << "read in place as parse() reads it";
            EXPECT_EQ(parsed->app, row.app);
            if (row.hour) {
                EXPECT_EQ(parsed->hour, *row.hour);
            }
        }
    }
}

TEST(Calendar, TheRowsOfDaysAreOneStretchOfTheMap) {
    Rows rows;
    for (const char* key : {"2025-03-0", "2025-03-04|23|0|1741129200|", "2025-03-05",
                            "2025-03-05|0|0|1741132800|", "2025-03-05|9|0|1741165200|org.gnome.TextEditor",
                            "2025-03-05zz", "2025-03-06|0|0|1741219200|", "2025-03-09|23|0|1741561200|",
                            "2025-03-1", "2025-03-10|0|0|1741564800|", "2025-03-11|0|0|1741651200|"})
        rows[key] = glide::Stats(1, 1, 1, 1);
    struct Row {
        const char* name;
        const char* first;
        const char* last;
        std::vector<std::string> keys;
    };
    const Row cases[] = {
        {"one day, with the keys that begin with it",
         "2025-03-05",
         "2025-03-05",
         {"2025-03-05", "2025-03-05zz", "2025-03-05|0|0|1741132800|",
          "2025-03-05|9|0|1741165200|org.gnome.TextEditor"}},
        {"three days",
         "2025-03-04",
         "2025-03-06",
         {"2025-03-04|23|0|1741129200|", "2025-03-05", "2025-03-05zz", "2025-03-05|0|0|1741132800|",
          "2025-03-05|9|0|1741165200|org.gnome.TextEditor", "2025-03-06|0|0|1741219200|"}},
        {"a key between two days that names neither lies inside",
         "2025-03-09",
         "2025-03-10",
         {"2025-03-09|23|0|1741561200|", "2025-03-1", "2025-03-10|0|0|1741564800|"}},
        {"a day without rows", "2025-03-07", "2025-03-07", {}},
        {"a day after every row", "2025-04-01", "2025-04-01", {}},
        {"no day", "", "", {}},
    };
    for (const Row& row : cases) {
        SCOPED_TRACE(row.name);
        const auto [begin, end] = history::BucketKey::rowsOfDays(rows, row.first, row.last);
        std::vector<std::string> found;
        for (auto it = begin; it != end; ++it) found.push_back(it->first);
        EXPECT_EQ(found, row.keys);
    }
}

TEST(Calendar, WithoutAppsMergesTheRowsOfAnHour) {
    const glide::Stats one(1, 2, 3, 4), two(10, 20, 30, 40);
    glide::Stats marked = two;
    marked.marks = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    glide::Stats threeMarks = one;
    threeMarks.marks = {5, 5, 5};

    struct Row {
        const char* name;
        Rows in;
        Rows out;
    };
    const Row rows[] = {
        {"breakdown off stays as it is",
         {{"2024-03-05|14|3600|1709643600|", one}},
         {{"2024-03-05|14|3600|1709643600|", one}}},
        {"two apps of one hour are summed",
         {{"2024-03-05|14|3600|1709643600|org.gnome.TextEditor", one},
          {"2024-03-05|14|3600|1709643600|org.kde.kate", marked}},
         {{"2024-03-05|14|3600|1709643600|", one + marked}}},
        {"app row joins the plain row",
         {{"2024-03-05|14|3600|1709643600|", one}, {"2024-03-05|14|3600|1709643600|foot", two}},
         {{"2024-03-05|14|3600|1709643600|", one + two}}},
        {"the two repeated hours stay apart",
         {{"2024-11-03|1|-14400|1730610000|foot", one}, {"2024-11-03|1|-18000|1730613600|foot", two}},
         {{"2024-11-03|1|-14400|1730610000|", one}, {"2024-11-03|1|-18000|1730613600|", two}}},
        {"sum starts from the zero record (shorter marks win)",
         {{"2024-03-05|14|3600|1709643600|foot", threeMarks}},
         {{"2024-03-05|14|3600|1709643600|", glide::Stats() + threeMarks}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(history::withoutApps(row.in), row.out);
    }
    EXPECT_EQ(history::withoutApps({{"2024-03-05|14|3600|1709643600|foot", threeMarks}})
                  .begin()
                  ->second.marks.size(),
              3u);
}

// Rows over a few months, for the retention tests.
const Rows stored = {
    {"2023-12-31|23|0|1704063600|", glide::Stats(1, 1, 1, 1)},
    {"2024-02-29|10|0|1709200800|", glide::Stats(1, 1, 1, 1)},
    {"2024-03-01|0|0|1709251200|", glide::Stats(1, 1, 1, 1)},
    {"2024-03-09|12|0|1709985600|", glide::Stats(1, 1, 1, 1)},
    {"2024-03-10|12|0|1710072000|", glide::Stats(1, 1, 1, 1)},
    {"2024-03-29|23|0|1711753200|", glide::Stats(1, 1, 1, 1)},
    {"2024-03-30|0|0|1711756800|app", glide::Stats(1, 1, 1, 1)},
    {"2024-03-31|9|0|1711875600|", glide::Stats(1, 1, 1, 1)},
};

TEST(Calendar, RetainedKeepsWholeDays) {
    struct Row {
        const char* name;
        const char* zone;
        int64_t now;
        int64_t days;
        std::vector<std::string> kept;
    };
    const Row rows[] = {
        {"one day keeps today",
         "UTC",
         1711800000,
         1,
         {"2024-03-30|0|0|1711756800|app", "2024-03-31|9|0|1711875600|"}},
        {"thirty days on 2024-03-30 start at 2024-03-01",
         "UTC",
         1711800000,
         30,
         {"2024-03-01|0|0|1709251200|", "2024-03-09|12|0|1709985600|", "2024-03-10|12|0|1710072000|",
          "2024-03-29|23|0|1711753200|", "2024-03-30|0|0|1711756800|app", "2024-03-31|9|0|1711875600|"}},
        {"today is the zone's today",
         "Asia/Kolkata",
         1711737000,
         1,
         {"2024-03-30|0|0|1711756800|app", "2024-03-31|9|0|1711875600|"}},
        // A day of 23 hours: 24 hours back from 00:30 on the 11th would still be the 9th.
        {"calendar days across the spring change",
         "America/New_York",
         1710131400,
         2,
         {"2024-03-10|12|0|1710072000|", "2024-03-29|23|0|1711753200|", "2024-03-30|0|0|1711756800|app",
          "2024-03-31|9|0|1711875600|"}},
        {"across the year",
         "UTC",
         1704196800,
         3,
         {"2023-12-31|23|0|1704063600|", "2024-02-29|10|0|1709200800|", "2024-03-01|0|0|1709251200|",
          "2024-03-09|12|0|1709985600|", "2024-03-10|12|0|1710072000|", "2024-03-29|23|0|1711753200|",
          "2024-03-30|0|0|1711756800|app", "2024-03-31|9|0|1711875600|"}},
        {"zero days keep only later days", "UTC", 1711800000, 0, {"2024-03-31|9|0|1711875600|"}},
        {"any number of days keeps everything", "UTC", 1711800000, INT64_MAX, keys(stored)},
        {"any negative number keeps nothing", "UTC", 1711800000, INT64_MIN, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv tz("TZ", row.zone);
        EXPECT_EQ(keys(history::retained(stored, row.days, at(row.now))), row.kept);
    }
}

// A retention of any length keeps what it reaches, however far back; only days outside the
// four-digit years of the keys are settled without the calendar.
TEST(Calendar, RetainedReachesAsFarAsItsDays) {
    const Rows old = {
        {"0001-01-01|0|0|-62135769600|", glide::Stats(1, 1, 1, 1)},
        {"1700-06-01|12|0|-8507246400|", glide::Stats(1, 1, 1, 1)},
        {"2024-03-30|0|0|1711756800|", glide::Stats(1, 1, 1, 1)},
    };
    struct Row {
        const char* name;
        int64_t days;
        std::vector<std::string> kept;
    };
    const Row rows[] = {
        {"200 000 days reach back to 1476",
         200'000,
         {"1700-06-01|12|0|-8507246400|", "2024-03-30|0|0|1711756800|"}},
        // 0001-01-01 of the Julian calendar is 738 976 days before 2024-03-30.
        {"the first day of year 1", 738'977, keys(old)},
        {"a day after it", 738'976, {"1700-06-01|12|0|-8507246400|", "2024-03-30|0|0|1711756800|"}},
        {"beyond year 1", 10'000'000, keys(old)},
        {"beyond year 9999", -3'000'000, {}},
        {"the largest number", INT64_MAX, keys(old)},
        {"the smallest number", INT64_MIN, {}},
    };
    testsupport::ScopedEnv tz("TZ", "UTC");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keys(history::retained(old, row.days, at(1711800000))), row.kept);
    }
}

TEST(Calendar, PruneRetainedDropsTheOldestRowsInPlace) {
    struct Row {
        const char* name;
        int64_t days;
        std::vector<std::string> dropped;
    };
    const Row rows[] = {
        {"one day keeps today",
         1,
         {"2023-12-31|23|0|1704063600|", "2024-02-29|10|0|1709200800|", "2024-03-01|0|0|1709251200|",
          "2024-03-09|12|0|1709985600|", "2024-03-10|12|0|1710072000|", "2024-03-29|23|0|1711753200|"}},
        {"thirty days on 2024-03-30 start at 2024-03-01",
         30,
         {"2023-12-31|23|0|1704063600|", "2024-02-29|10|0|1709200800|"}},
        {"nothing to drop", 365, {}},
        {"everything to drop", INT64_MIN, keys(stored)},
    };
    testsupport::ScopedEnv tz("TZ", "UTC");
    const history::Date now = at(1711800000); // 2024-03-30 12:00
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rows pruned = stored;
        std::vector<std::string> dropped = {"noted before"};
        EXPECT_EQ(history::pruneRetained(pruned, row.days, now, &dropped), row.dropped.size());
        EXPECT_EQ(pruned, history::retained(stored, row.days, now));
        std::vector<std::string> expected = {"noted before"};
        expected.insert(expected.end(), row.dropped.begin(), row.dropped.end());
        EXPECT_EQ(dropped, expected) << "appended, in key order";

        Rows unnoted = stored;
        EXPECT_EQ(history::pruneRetained(unnoted, row.days, now), row.dropped.size());
        EXPECT_EQ(unnoted, pruned);
    }
}

} // namespace
