#include <glide/training_log.h>

#include <ctime>
#include <limits>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support.h"

namespace {

using glide::MemoryDefaults;
using glide::Practice;
using glide::TrainingLog;
using testing::ElementsAre;
using namespace std::chrono;

// A finished untimed test: `undone` wrong characters corrected with backspace, `kept` wrong
// characters left, then `right` correct ones; the last character is typed at `seconds`.
Practice finishedRun(int right, int kept, int undone, double seconds) {
    Practice p(std::string(static_cast<size_t>(right + kept), 'a'), std::nullopt);
    for (int i = 0; i < undone; ++i) {
        p.enter("x", 0);
        p.undo(0);
    }
    for (int i = 0; i < kept; ++i) p.enter("x", 0);
    for (int i = 0; i < right; ++i) p.enter("a", i + 1 == right ? seconds : 0);
    return p;
}

// 12 correct characters in 12 s make 12 wpm; `speed` scales the time.
Practice runAt(int64_t speed, int errors = 0) {
    return finishedRun(12, errors, 0, 144.0 / static_cast<double>(speed));
}

} // namespace

namespace glide {
void PrintTo(const TrainingLog::Score& s, std::ostream* out) {
    *out << "{" << s.day << ", " << s.mode << ", " << s.speed << ", " << s.accuracy << ", " << s.points
         << "}";
}
void PrintTo(const TrainingLog& log, std::ostream* out) {
    *out << "{" << testing::PrintToString(log.recent) << ", " << testing::PrintToString(log.best) << ", xp "
         << log.xp << ", streak " << log.streak << ", lastDaily " << testing::PrintToString(log.lastDaily)
         << ", " << testing::PrintToString(log.badges) << "}";
}
} // namespace glide

namespace {

TEST(TrainingLog, FirstDailyRunMatchesTheStoredExample) {
    // 130 correct of 134 typed in 30 s: 52 wpm, 97 %.
    Practice p = finishedRun(130, 0, 4, 30);
    ASSERT_EQ(p.attempts(), 134);
    TrainingLog log;
    log.record(p, "en · D25", 19723, true);
    MemoryDefaults defaults;
    log.save(defaults);
    EXPECT_EQ(defaults.data(TrainingLog::key),
              R"({"recent":[{"day":19723,"mode":"en · D25","speed":52,"accuracy":97,"points":180}],)"
              R"("best":{"en · D25":52},"xp":180,"streak":1,"lastDaily":19723,"badges":["firstRun"]})");
}

TEST(TrainingLog, ShortResultIsRecordedWithoutBestOrBadges) {
    TrainingLog log;
    log.record(finishedRun(4, 0, 0, 2), "en · 10w", 7, true);
    ASSERT_EQ(log.recent.size(), 1u);
    EXPECT_EQ(log.recent[0], (TrainingLog::Score{7, "en · 10w", 24, 100, 4}));
    EXPECT_EQ(log.xp, 4);
    EXPECT_TRUE(log.best.empty());
    EXPECT_TRUE(log.badges.empty());
    EXPECT_EQ(log.streak, 0);
    EXPECT_EQ(log.lastDaily, std::nullopt);
}

TEST(TrainingLog, ResultUnderATenthOfASecondDoesNotQualify) {
    TrainingLog log;
    log.record(finishedRun(10, 0, 0, 0.05), "en · 10w", 7, true);
    EXPECT_EQ(log.xp, 10);
    EXPECT_TRUE(log.best.empty());
    EXPECT_TRUE(log.badges.empty());
}

TEST(TrainingLog, UnfinishedTestsAndTestsWithoutAttemptsAreIgnored) {
    Practice running("abcdefgh", std::nullopt);
    for (char c : std::string("abcdefg")) running.enter(std::string(1, c), 1);
    Practice timedOut("abc", 0);
    timedOut.enter("a", 0);
    ASSERT_TRUE(timedOut.finished());
    ASSERT_EQ(timedOut.attempts(), 0);
    for (const Practice* p : {&running, &timedOut}) {
        TrainingLog log;
        log.record(*p, "en · 30s", 1, true);
        EXPECT_EQ(log, TrainingLog());
    }
}

TEST(TrainingLog, BestSpeedsAndBadges) {
    struct Rec {
        int64_t speed;
        int errors;
        const char* mode;
    };
    struct Row {
        const char* name;
        std::vector<Rec> runs;
        std::map<std::string, int64_t> best;
        std::vector<std::string> badges;
    };
    const Row rows[] = {
        {"first best of a mode earns no beatBest", {{30, 1, "m"}}, {{"m", 30}}, {"firstRun"}},
        {"a faster run beats the best", {{30, 1, "m"}, {40, 1, "m"}}, {{"m", 40}}, {"firstRun", "beatBest"}},
        {"an equal speed changes nothing", {{30, 1, "m"}, {30, 1, "m"}}, {{"m", 30}}, {"firstRun"}},
        {"a slower run keeps the best", {{30, 1, "m"}, {20, 1, "m"}}, {{"m", 30}}, {"firstRun"}},
        {"bests are per mode", {{30, 1, "m"}, {40, 1, "n"}}, {{"m", 30}, {"n", 40}}, {"firstRun"}},
        {"no errors is a perfect run", {{30, 0, "m"}}, {{"m", 30}}, {"firstRun", "perfectRun"}},
        {"60 wpm is a fast run", {{60, 1, "m"}}, {{"m", 60}}, {"firstRun", "fastRun"}},
        {"59 wpm is not", {{59, 1, "m"}}, {{"m", 59}}, {"firstRun"}},
        {"badges in the order earned, once each",
         {{60, 1, "m"}, {30, 0, "n"}, {72, 0, "m"}},
         {{"m", 72}, {"n", 30}},
         {"firstRun", "fastRun", "perfectRun", "beatBest"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TrainingLog log;
        for (const auto& run : row.runs) {
            Practice p = runAt(run.speed, run.errors);
            ASSERT_EQ(p.wpm(), run.speed);
            log.record(p, run.mode, 1, false);
        }
        EXPECT_EQ(log.best, row.best);
        EXPECT_EQ(log.badges, row.badges);
        EXPECT_EQ(log.lastDaily, std::nullopt);
    }
}

TEST(TrainingLog, DailyRunsBuildTheStreak) {
    struct Run {
        int64_t day;
        int errors;
        bool daily;
    };
    struct Row {
        const char* name;
        std::vector<Run> runs;
        int64_t streak;
        std::optional<int64_t> lastDaily;
        std::vector<int64_t> points; // newest first
        bool dailyThree;
    };
    // Runs of 100 characters, the errors among them left in.
    const Row rows[] = {
        {"100 attempts with 10 errors is credited", {{100, 10, true}}, 1, 100, {140}, false},
        {"100 attempts with 11 errors is not", {{100, 11, true}}, 0, std::nullopt, {89}, false},
        {"a run that is not daily is never credited", {{100, 0, false}}, 0, std::nullopt, {100}, false},
        {"one credit per day", {{100, 0, true}, {100, 0, true}}, 1, 100, {100, 150}, false},
        {"three days in a row",
         {{100, 0, true}, {101, 0, true}, {102, 0, true}},
         3,
         102,
         {150, 150, 150},
         true},
        {"a gap resets the streak",
         {{100, 0, true}, {101, 0, true}, {102, 0, true}, {104, 0, true}},
         1,
         104,
         {150, 150, 150, 150},
         true},
        {"an earlier day restarts at 1",
         {{100, 0, true}, {101, 0, true}, {99, 0, true}},
         1,
         99,
         {150, 150, 150},
         false},
        {"an uncredited day breaks the run",
         {{100, 0, true}, {101, 20, true}, {102, 0, true}},
         1,
         102,
         {150, 80, 150},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TrainingLog log;
        for (const auto& run : row.runs)
            log.record(finishedRun(100 - run.errors, run.errors, 0, 60), "en · D25", run.day, run.daily);
        EXPECT_EQ(log.streak, row.streak);
        EXPECT_EQ(log.lastDaily, row.lastDaily);
        std::vector<int64_t> points;
        int64_t sum = 0;
        for (const auto& s : log.recent) {
            points.push_back(s.points);
            sum += s.points;
        }
        EXPECT_EQ(points, row.points);
        EXPECT_EQ(log.xp, sum);
        bool earned = std::count(log.badges.begin(), log.badges.end(), "dailyThree") == 1;
        EXPECT_EQ(earned, row.dailyThree);
    }
}

TEST(TrainingLog, CurrentStreakLivesUntilTheDayAfter) {
    TrainingLog log;
    log.streak = 2;
    log.lastDaily = 101;
    struct Row {
        int64_t day;
        int64_t shown;
    };
    for (auto row : {Row{100, 0}, Row{101, 2}, Row{102, 2}, Row{103, 0}}) {
        SCOPED_TRACE(row.day);
        EXPECT_EQ(log.current(row.day), row.shown);
    }
    EXPECT_EQ(TrainingLog().current(0), 0);
}

TEST(TrainingLog, KeepsFiftyRecentScoresButAllPoints) {
    TrainingLog log;
    for (int day = 1; day <= 51; ++day) log.record(finishedRun(10, 0, 0, 10), "en · 10w", day, false);
    ASSERT_EQ(log.recent.size(), 50u);
    EXPECT_EQ(log.recent.front().day, 51);
    EXPECT_EQ(log.recent.back().day, 2);
    EXPECT_EQ(log.xp, 510);
}

TEST(TrainingLog, KeyAndGoals) {
    EXPECT_EQ(TrainingLog::key, "trainingScores.v1");
    EXPECT_THAT(TrainingLog::goals,
                ElementsAre("firstRun", "perfectRun", "fastRun", "dailyThree", "beatBest"));
}

TEST(TrainingLog, SavedLogReadsBackEqual) {
    TrainingLog log;
    log.record(runAt(72), "de · 50w · ,.", 20000, false);
    log.record(finishedRun(100, 0, 0, 60), "ja · D25", 20001, true);
    MemoryDefaults defaults;
    log.save(defaults);
    EXPECT_EQ(TrainingLog(defaults), log);

    // An empty log writes every member but "lastDaily", in order.
    TrainingLog().save(defaults);
    EXPECT_EQ(defaults.data(TrainingLog::key), R"({"recent":[],"best":{},"xp":0,"streak":0,"badges":[]})");
}

TEST(TrainingLog, ReadingStoredValues) {
    const std::string score = R"({"day":3,"mode":"en · 30s","speed":41,"accuracy":96,"points":70})";
    TrainingLog full;
    full.recent = {{3, "en · 30s", 41, 96, 70}};
    full.best = {{"en · 30s", 41}};
    full.xp = 70;
    full.streak = 2;
    full.lastDaily = 3;
    full.badges = {"firstRun"};
    TrainingLog withoutDaily = full;
    withoutDaily.lastDaily = std::nullopt;
    const TrainingLog empty;

    struct Row {
        const char* name;
        std::optional<std::string> stored;
        TrainingLog expect;
    };
    const Row rows[] = {
        {"nothing stored", std::nullopt, empty},
        {"all members",
         R"({"recent":[)" + score +
             R"(],"best":{"en · 30s":41},"xp":70,"streak":2,"lastDaily":3,"badges":["firstRun"]})",
         full},
        {"any member order, unknown members ignored",
         R"({"badges":["firstRun"],"theme":"dark","lastDaily":3,"streak":2,"xp":70,"best":{"en · 30s":41},"recent":[{"points":70,"accuracy":96,"speed":41,"mode":"en · 30s","day":3,"x":1}]})",
         full},
        {"without lastDaily",
         R"({"recent":[)" + score + R"(],"best":{"en · 30s":41},"xp":70,"streak":2,"badges":["firstRun"]})",
         withoutDaily},
        {"null lastDaily",
         R"({"recent":[)" + score +
             R"(],"best":{"en · 30s":41},"xp":70,"streak":2,"lastDaily":null,"badges":["firstRun"]})",
         withoutDaily},
        {"without badges", R"({"recent":[],"best":{},"xp":70,"streak":2,"lastDaily":3})", empty},
        {"without recent", R"({"best":{},"xp":70,"streak":2,"badges":[]})", empty},
        {"without best", R"({"recent":[],"xp":70,"streak":2,"badges":[]})", empty},
        {"without xp", R"({"recent":[],"best":{},"streak":2,"badges":[]})", empty},
        {"without streak", R"({"recent":[],"best":{},"xp":70,"badges":[]})", empty},
        {"score without points",
         R"({"recent":[{"day":3,"mode":"m","speed":41,"accuracy":96}],"best":{},"xp":70,"streak":2,"badges":[]})",
         empty},
        {"xp as text", R"({"recent":[],"best":{},"xp":"70","streak":2,"badges":[]})", empty},
        {"xp with a fraction", R"({"recent":[],"best":{},"xp":70.5,"streak":2,"badges":[]})", empty},
        {"xp beyond 64 bits", R"({"recent":[],"best":{},"xp":9223372036854775808,"streak":2,"badges":[]})",
         empty},
        {"lastDaily as text", R"({"recent":[],"best":{},"xp":70,"streak":2,"lastDaily":"3","badges":[]})",
         empty},
        {"best speed as text", R"({"recent":[],"best":{"m":"41"},"xp":70,"streak":2,"badges":[]})", empty},
        {"mode as a number",
         R"({"recent":[{"day":3,"mode":7,"speed":41,"accuracy":96,"points":70}],"best":{},"xp":70,"streak":2,"badges":[]})",
         empty},
        {"badge as a number", R"({"recent":[],"best":{},"xp":70,"streak":2,"badges":[1]})", empty},
        {"an array", "[]", empty},
        {"not JSON", "trainingScores", empty},
        {"truncated", R"({"recent":[],"best":{},"xp":7)", empty},
        {"empty bytes", "", empty},
        {"text that is not UTF-8",
         "{\"recent\":[],\"best\":{\"\xff\":1},\"xp\":70,\"streak\":2,\"badges\":[]}", empty},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryDefaults defaults;
        if (row.stored) defaults.setData(TrainingLog::key, *row.stored);
        EXPECT_EQ(TrainingLog(defaults), row.expect);
        // Whatever was stored stays until the next save replaces it.
        EXPECT_EQ(defaults.data(TrainingLog::key), row.stored);
    }
}

// Stored counts at the ends of the 64-bit range stay there through the next runs instead of
// overflowing, and the log stays readable.
TEST(TrainingLog, StoredCountsAtTheLimitSaturate) {
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    constexpr int64_t bottom = std::numeric_limits<int64_t>::min();
    struct Row {
        const char* name;
        int64_t xp, streak;
        std::optional<int64_t> lastDaily;
        int64_t day;
        int64_t xpAfter, streakAfter, shown;
    };
    const Row rows[] = {
        {"xp at the top", top, 0, std::nullopt, 5, top, 1, 1},
        {"streak at the top, a daily run the day after", 0, top, 4, 5, 160, top, top},
        {"the last daily run on the last day", 0, 3, top, bottom, 160, 1, 1},
        {"a daily run on the first day", 0, 3, 5, bottom, 160, 1, 1},
        {"the last daily run on the first day, one after it", 0, 3, bottom, bottom + 1, 160, 4, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TrainingLog stored;
        stored.xp = row.xp;
        stored.streak = row.streak;
        stored.lastDaily = row.lastDaily;
        MemoryDefaults defaults;
        stored.save(defaults);
        TrainingLog log(defaults);
        ASSERT_EQ(log, stored);
        if (row.lastDaily) {
            EXPECT_EQ(log.current(*row.lastDaily), row.streak);
        }
        log.record(finishedRun(110, 0, 0, 60), "en · D25", row.day, true);
        EXPECT_EQ(log.xp, row.xpAfter);
        EXPECT_EQ(log.streak, row.streakAfter);
        EXPECT_EQ(log.current(row.day), row.shown);
        log.save(defaults);
        EXPECT_EQ(TrainingLog(defaults), log);
    }
    TrainingLog last;
    last.streak = 9;
    last.lastDaily = top;
    EXPECT_EQ(last.current(top), 9);
    EXPECT_EQ(last.current(bottom), 0);
}

TEST(TrainingLog, LogThatCannotBeEncodedLeavesTheStoredValue) {
    MemoryDefaults defaults;
    TrainingLog good;
    good.record(runAt(30), "en · 30s", 1, false);
    good.save(defaults);
    const auto before = defaults.data(TrainingLog::key);

    TrainingLog bad = good;
    bad.record(runAt(40), "en \xff 30s", 2, false);
    bad.save(defaults);
    EXPECT_EQ(defaults.data(TrainingLog::key), before);
}

TEST(TrainingLog, DailyWordsFollowTheGenerator) {
    const std::vector<std::string> abcd = {"a", "b", "c", "d"};
    EXPECT_THAT(TrainingLog::daily(abcd, 1),
                ElementsAre("a", "b", "c", "d", "a", "c", "b", "d", "a", "b", "c", "d", "a", "c", "b", "d",
                            "a", "b", "c", "d", "a", "b", "c", "d", "a"));
    EXPECT_TRUE(TrainingLog::daily({}, 1).empty());
    // Only the lowest 32 bits of the day seed the generator.
    EXPECT_EQ(TrainingLog::daily(abcd, 1 + (int64_t{1} << 32)), TrainingLog::daily(abcd, 1));
    EXPECT_EQ(TrainingLog::daily(abcd, -1), TrainingLog::daily(abcd, 0xFFFFFFFF));
    EXPECT_EQ(TrainingLog::daily({"solo"}, 9), std::vector<std::string>(25, "solo"));
}

std::vector<std::string> englishWords() {
    std::istringstream in(testsupport::readFile(testsupport::dataPath("words_en.txt")));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

TEST(TrainingLog, EnglishDailyRunOfNewYear2024) {
    const auto words = englishWords();
    ASSERT_EQ(words.size(), 51u);
    std::string run;
    for (const auto& w : TrainingLog::daily(words, 19723)) run += (run.empty() ? "" : " ") + w;
    EXPECT_EQ(run,
              "bridge train quiet night fresh smile wind river stone new long window city summer house write "
              "rain book dream warm cloud sea trail time friend");
}

TEST(TrainingLog, DailyWordsFromALongListNeverRepeat) {
    const auto words = englishWords();
    for (int64_t day : {0, 1, 19723, 20000, -3}) {
        SCOPED_TRACE(day);
        auto run = TrainingLog::daily(words, day);
        ASSERT_EQ(run.size(), 25u);
        std::sort(run.begin(), run.end());
        EXPECT_EQ(std::adjacent_find(run.begin(), run.end()), run.end());
    }
}

// Day numbers of instants given in UTC, in a zone set for the test.
TEST(TrainingLog, DayCountsLocalCalendarDays) {
    struct Row {
        const char* name;
        const char* zone;
        sys_seconds at;
        int64_t day;
    };
    const sys_days newYear = 2024y / 1 / 1;
    const sys_days spring = 2024y / 3 / 10; // New York springs forward at 2:00
    const sys_days autumn = 2024y / 11 / 3; // and falls back at 2:00
    const sys_days brazil = 2018y / 11 / 4; // São Paulo skipped its midnight
    const Row rows[] = {
        {"epoch", "UTC", sys_days(1970y / 1 / 1), 0},
        {"new year 2024", "UTC", newYear, 19723},
        {"last second of 2023", "UTC", newYear - 1s, 19722},
        {"before 1970", "UTC", sys_days(1969y / 12 / 31) + 12h, -1},
        {"new year 2024 in New York", "America/New_York", newYear + 5h, 19723},
        {"an hour earlier in New York", "America/New_York", newYear + 4h, 19722},
        {"before spring forward", "America/New_York", spring + 5h + 30min, 19792},
        {"just after spring forward", "America/New_York", spring + 7h, 19792},
        {"last hour of the short day", "America/New_York", spring + 27h + 30min, 19792},
        {"midnight after the short day", "America/New_York", spring + 28h, 19793},
        {"first 1:30 of the long day", "America/New_York", autumn + 5h + 30min, 20030},
        {"second 1:30 of the long day", "America/New_York", autumn + 6h + 30min, 20030},
        {"last hour of the long day", "America/New_York", autumn + 28h + 30min, 20030},
        {"midnight after the long day", "America/New_York", autumn + 29h, 20031},
        {"late on the eve of a skipped midnight", "America/Sao_Paulo", brazil + 2h + 30min, 17838},
        {"first hour of a day without midnight", "America/Sao_Paulo", brazil + 3h, 17839},
        {"half-hour zone", "Asia/Kolkata", newYear - 5h - 30min, 19723},
        {"fourteen hours ahead", "Pacific/Kiritimati", newYear - 14h, 19723},
        // Egypt's summer time came back in 2023: 00:30 of July 2nd, not 23:30 of the 1st.
        {"the system's zone rules", "Africa/Cairo", sys_days(2025y / 7 / 1) + 21h + 30min, 20271},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv tz("TZ", row.zone);
        EXPECT_EQ(TrainingLog::day(system_clock::time_point(row.at)), row.day);
    }
}

// Against the C library's idea of the local date, every half hour through years with daylight
// saving changes (and one with a skipped midnight).
TEST(TrainingLog, ConsecutiveLocalDatesDifferByOne) {
    struct Row {
        const char* zone;
        sys_days from;
    };
    for (auto row : {Row{"America/New_York", 2024y / 1 / 1}, Row{"Europe/Berlin", 2024y / 1 / 1},
                     Row{"Australia/Lord_Howe", 2024y / 1 / 1}, Row{"America/Sao_Paulo", 2018y / 1 / 1}}) {
        SCOPED_TRACE(row.zone);
        testsupport::ScopedEnv tz("TZ", row.zone);
        tzset();
        int64_t previous = TrainingLog::day(system_clock::time_point(row.from));
        int changes = 0;
        for (sys_seconds t = row.from + 30min; t <= row.from + days(366); t += 30min) {
            std::time_t seconds = system_clock::to_time_t(system_clock::time_point(t));
            std::tm local{};
            ASSERT_NE(localtime_r(&seconds, &local), nullptr);
            auto date = year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday;
            int64_t expected = sys_days(date).time_since_epoch().count();
            int64_t day = TrainingLog::day(system_clock::time_point(t));
            ASSERT_EQ(day, expected) << "at " << seconds;
            ASSERT_TRUE(day == previous || day == previous + 1) << "at " << seconds;
            changes += day != previous;
            previous = day;
        }
        EXPECT_EQ(changes, 366);
    }
}

TEST(TrainingLog, DayFollowsAZoneChange) {
    const auto at = system_clock::time_point(sys_days(2024y / 1 / 1) + 10h + 30min);
    struct Row {
        const char* zone;
        int64_t day;
    };
    for (auto row : {Row{"Pacific/Kiritimati", 19724}, Row{"UTC", 19723}, Row{"Pacific/Pago_Pago", 19722},
                     Row{"Pacific/Kiritimati", 19724}}) {
        SCOPED_TRACE(row.zone);
        testsupport::ScopedEnv tz("TZ", row.zone);
        EXPECT_EQ(TrainingLog::day(at), row.day);
    }
}

} // namespace
