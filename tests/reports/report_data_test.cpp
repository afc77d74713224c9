// The report's figures from plain rows: scope, bars, labels, focus, sample rows, the lines and
// lists, in the zones and languages where they differ.
#include "reports/report_data.h"

#include "history/calendar.h"
#include "ui/texts.h"

#include <support.h>

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>

using namespace keyglide;

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// One zone, one interface language and one number locale for a test; the previous ones come back.
class Setting {
public:
    Setting(const char* zone, const char* language) : m_zone("TZ", zone), m_locale(QLocale()) {
        setSystemLanguagesForTesting(QStringList{QString::fromLatin1(language)});
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
    }
    ~Setting() {
        setSystemLanguagesForTesting(std::nullopt);
        QLocale::setDefault(m_locale);
    }

private:
    testsupport::ScopedEnv m_zone;
    QLocale m_locale;
};

QDateTime at(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds);
}

history::Date moment(int64_t seconds) {
    return std::chrono::sys_seconds{std::chrono::seconds{seconds}};
}

int64_t count(const ReportData::Scope& scope) {
    return std::ranges::distance(scope);
}

// 2025-03-05 10:00 in UTC.
constexpr int64_t march5 = 1741168800;

glide::Stats words(int64_t count) {
    return glide::Stats(count, count * 5, count * 6, 60000);
}

ReportData report(glide::Rows rows, QDateTime date, int64_t span,
                  std::optional<int64_t> selected = std::nullopt, bool demo = false, bool breakdown = false) {
    return ReportData(std::make_shared<const glide::Rows>(std::move(rows)), demo, breakdown, std::move(date),
                      span, selected);
}

std::vector<std::string> keys(const ReportData::Scope& scope) {
    std::vector<std::string> out;
    for (const auto& row : scope) out.push_back(row.first);
    return out;
}

} // namespace

TEST(ReportData, ScopeIsTheDaysByTheirKeysBothEndsIncluded) {
    struct Row {
        const char* name;
        int64_t date;
        int64_t span;
        std::vector<std::string> inside;
        std::vector<std::string> outside;
    };
    const Row rows[] = {
        {"one day",
         march5,
         1,
         {"2025-03-05|0|0|1741132800|", "2025-03-05|23|0|1741215600|app"},
         {"2025-03-04|23|0|1741129200|", "2025-03-06|0|0|1741219200|"}},
        {"seven days end with the day",
         march5,
         7,
         {"2025-02-27|9|0|1740646800|", "2025-02-28|9|0|1740733200|", "2025-03-05|9|0|1741165200|"},
         {"2025-02-26|23|0|1740610800|", "2025-03-06|0|0|1741219200|"}},
        // 2024 is a leap year: its seven days up to 5 March begin on the 28th of February.
        {"seven days in a leap year",
         1709632800,
         7,
         {"2024-02-28|9|0|1709110800|", "2024-03-05|9|0|1709629200|"},
         {"2024-02-27|9|0|1709024400|"}},
        {"thirty days",
         march5,
         30,
         {"2025-02-04|0|0|1738627200|", "2025-03-05|9|0|1741165200|"},
         {"2025-02-03|23|0|1738623600|"}},
        {"only the first ten characters count",
         march5,
         1,
         {"2025-03-05", "2025-03-05|garbage", "2025-03-05zz"},
         {"2025-03-0", "2025-03-06"}},
    };
    Setting setting("UTC", "en");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        glide::Rows input;
        for (const auto& key : row.inside) input[key] = words(1);
        for (const auto& key : row.outside) input[key] = words(100);
        const ReportData data = report(input, at(row.date), row.span);
        std::vector<std::string> expected = row.inside;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys(data.scope()), expected);
        glide::Stats sum;
        for (size_t i = 0; i < row.inside.size(); ++i) sum += words(1);
        EXPECT_EQ(data.total(), sum);
        EXPECT_EQ(data.bars().size(), row.span == 1 ? 24u : static_cast<size_t>(row.span));
    }
}

// A report brought up to date over its own copy of the days' rows says what a new one says, the
// copy holds those days' rows alone, and a copy of the report keeps what it had.
TEST(ReportData, AnUpdatedReportEqualsANewOne) {
    Setting setting("UTC", "en");
    const std::string nine = "2025-03-05|9|0|1741165200|", ten = "2025-03-05|10|0|1741168800|app",
                      eleven = "2025-03-05|11|0|1741172400|app", yesterday = "2025-03-04|9|0|1741078800|",
                      tomorrow = "2025-03-06|9|0|1741251600|";
    const glide::Rows start{
        {nine, words(10)}, {ten, words(20)}, {yesterday, words(40)}, {tomorrow, words(80)}};
    struct Row {
        const char* name;
        glide::Rows rows;
        int64_t date;
        int64_t span;
        bool demo;
    };
    const Row rows[] = {
        {"a row grows", {{nine, words(11)}, {ten, words(20)}, {yesterday, words(40)}}, march5, 1, false},
        {"a row comes", {{nine, words(10)}, {ten, words(20)}, {eleven, words(5)}}, march5, 1, false},
        {"the first row goes", {{ten, words(20)}, {yesterday, words(40)}}, march5, 1, false},
        {"the last row goes", {{nine, words(10)}, {tomorrow, words(80)}}, march5, 1, false},
        {"every row goes", {}, march5, 1, false},
        {"other rows outside only", {{nine, words(10)}, {ten, words(20)}}, march5, 1, false},
        {"two days", start, march5, 2, false},
        {"another day", start, march5 + 86400, 1, false},
        {"demo mode", start, march5, 1, true},
        {"no days", start, march5, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReportData data = report(start, at(march5), 1, std::nullopt, false, true);
        const ReportData kept = data;
        data.update(row.rows, row.demo, true, at(row.date), row.span);
        const ReportData fresh = report(row.rows, at(row.date), row.span, std::nullopt, row.demo, true);
        EXPECT_EQ(keys(data.scope()), keys(fresh.scope()));
        EXPECT_TRUE(std::ranges::equal(data.scope(), fresh.scope()));
        EXPECT_EQ(data.total(), fresh.total());
        EXPECT_EQ(data.bars(), fresh.bars());
        EXPECT_EQ(data.apps(), fresh.apps());
        EXPECT_EQ(keys(kept.scope()), (std::vector<std::string>{ten, nine})); // "|10|" sorts first
        EXPECT_EQ(kept.total(), words(10) + words(20));
    }
}

// Day keys have four-digit years: before year 1 they lose the era ("0001-12-31" is the last day of
// 1 BC) and after 9999 they grow a digit ("10000-01-01" sorts before "9999-12-31"). The days of a
// report that leave the calendar's years hold nothing, whatever rows the map holds.
TEST(ReportData, DaysOutsideTheCalendarsYearsHoldNothing) {
    constexpr int64_t dayMs = 86'400'000;
    // Days since 1970 of 0001-01-01 (Julian, as the calendar has it) and of 9999-12-31.
    constexpr int64_t firstDay = -719164, lastDay = 2932896;
    const auto noonOf = [&](int64_t day) {
        return QDateTime::fromMSecsSinceEpoch(day * dayMs + dayMs / 2, Qt::UTC);
    };
    const glide::Rows rows{
        {"0001-01-02|10|0|-62135471600|", words(5)},
        {"0001-12-30|10|0|-62104021200|", words(700)}, // 1 BC written without its era
        {"9999-12-27|10|0|253401818400|", words(100)},
        {"9999-12-31|10|0|253402164000|", words(3)},
        {"10000-01-02|10|0|253402336800|", words(1000)},
    };
    struct Row {
        const char* name;
        QDateTime date;
        int64_t span;
        std::vector<int64_t> bars; // empty: 24 zeros, a day by hour
        std::vector<std::string> scope;
    };
    const Row cases[] = {
        {"seven days into year 10000",
         noonOf(lastDay + 3),
         7,
         {0, 0, 0, 3, 0, 0, 0},
         {"9999-12-31|10|0|253402164000|"}},
        {"thirty days into year 10000",
         noonOf(lastDay + 3),
         30,
         {},
         {"9999-12-27|10|0|253401818400|", "9999-12-31|10|0|253402164000|"}},
        {"a day of year 10000", noonOf(lastDay + 2), 1, {}, {}},
        {"seven days of year 10000", noonOf(lastDay + 8), 7, {0, 0, 0, 0, 0, 0, 0}, {}},
        {"seven days from 1 BC",
         noonOf(firstDay + 2),
         7,
         {0, 0, 0, 0, 0, 5, 0},
         {"0001-01-02|10|0|-62135471600|"}},
        {"a day of 1 BC", noonOf(firstDay - 2), 1, {}, {}},
    };
    Setting setting("UTC", "en");
    for (const Row& row : cases) {
        SCOPED_TRACE(row.name);
        const ReportData data = report(rows, row.date, row.span);
        EXPECT_EQ(keys(data.scope()), row.scope);
        int64_t total = 0;
        for (const std::string& key : row.scope) total += rows.at(key).words;
        EXPECT_EQ(data.total().words, total);
        const std::vector<int64_t> bars =
            row.bars.empty() && row.span == 1 ? std::vector<int64_t>(24, 0) : row.bars;
        if (!bars.empty()) {
            EXPECT_EQ(data.bars(), bars);
        }
    }
    // The thirty days' bars: 27 and 31 December of 9999 are the 23rd and the 27th.
    const ReportData month = report(rows, noonOf(lastDay + 3), 30);
    std::vector<int64_t> bars(30, 0);
    bars[22] = 100;
    bars[26] = 3;
    EXPECT_EQ(month.bars(), bars);
}

// Stored rows can hold any count; the figures stop at the largest one rather than wrapping round
// to negative words and speeds.
TEST(ReportData, AbsurdStoredCountsStopAtTheLargestFigure) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    Setting setting("UTC", "en");
    const glide::Rows rows{
        {"2025-03-05|9|0|1741165200|org.gnome.TextEditor", glide::Stats(max, max, max, 60000)},
        {"2025-03-05|9|0|1741165200|org.gnome.TextEditor2", glide::Stats(1, 1, 1, 0)},
        {"2025-03-05|10|0|1741168800|org.gnome.TextEditor", glide::Stats(1, 1, 1, 0)},
    };
    for (const int64_t span : {1, 7}) {
        SCOPED_TRACE(span);
        const ReportData data = report(rows, at(march5), span, std::nullopt, false, true);
        EXPECT_EQ(data.headline(), QStringLiteral("9,223,372,036,854,775,807"));
        EXPECT_EQ(data.bars()[span == 1 ? 9 : 6], max);
        EXPECT_GT(*data.wpm(), 0);
        EXPECT_FALSE(data.actualText().startsWith(QLatin1Char('-')));
        EXPECT_EQ(data.apps()[0].value,
                  QStringLiteral("9223372036854775807 words · 9223372036854775807 keystrokes"));
    }
    // Words times sixty past the limit: the real words per minute stay positive too.
    const ReportData scaled = report(
        {{"2025-03-05|9|0|1741165200|", glide::Stats(max / 60 + 1, max / 12 + 1, 1, 60000)}}, at(march5), 1);
    EXPECT_FALSE(scaled.actualText().startsWith(QLatin1Char('-')));
    EXPECT_GT(*scaled.wpm(), 0);
}

TEST(ReportData, BarsByHourAndByDay) {
    Setting setting("UTC", "en");
    const glide::Rows rows{
        {"2025-03-05|1|0|1741136400|", words(3)},
        {"2025-03-05|10|0|1741168800|", words(40)},
        {"2025-03-05|10|0|1741168800|org.gnome.TextEditor", words(2)},
        {"2025-03-05|01|0|1741136400|", words(1000)}, // not hour 1: a leading zero
        {"2025-03-05|24|0|1741219200|", words(1000)},
        {"2025-03-05|1", words(1000)}, // no "|" after the hour
        {"2025-03-04|9|0|1741078800|", words(7)},
        {"2025-02-04|9|0|1738659600|", words(5)},
    };
    const ReportData day = report(rows, at(march5), 1);
    std::vector<int64_t> hours(24, 0);
    hours[1] = 3;
    hours[10] = 42;
    EXPECT_EQ(day.bars(), hours);

    const ReportData week = report(rows, at(march5), 7);
    EXPECT_EQ(week.bars(), (std::vector<int64_t>{0, 0, 0, 0, 0, 7, 3045}));

    const ReportData month = report(rows, at(march5), 30);
    ASSERT_EQ(month.bars().size(), 30u);
    EXPECT_EQ(month.bars()[0], 5);
    EXPECT_EQ(month.bars()[28], 7);
    EXPECT_EQ(month.bars()[29], 3045);
}

TEST(ReportData, FocusIsTheSelectionOrTheFirstHighestBar) {
    struct Row {
        const char* name;
        std::vector<int64_t> days;
        std::optional<int64_t> selected;
        int64_t focus;
    };
    const Row rows[] = {
        {"all zero, nothing selected", {0, 0, 0}, std::nullopt, 0},
        {"the first of two highest", {3, 9, 9}, std::nullopt, 1},
        {"the selection", {3, 9, 9}, 2, 2},
        {"a selection past the bars falls back", {3, 9, 9}, 5, 1},
        {"a negative selection falls back", {3, 9, 9}, -1, 1},
        {"a selected zero bar", {3, 9, 9}, 0, 0},
    };
    Setting setting("UTC", "en");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        glide::Rows input;
        for (size_t i = 0; i < row.days.size(); ++i)
            if (row.days[i] > 0)
                input[history::dayKey(history::addDays(moment(march5), static_cast<int64_t>(i) - 2)) +
                      "|9|0|0|"] = words(row.days[i]);
        ReportData data = report(input, at(march5), 3, row.selected);
        EXPECT_EQ(data.bars(), row.days);
        EXPECT_EQ(data.focus(), row.focus);
    }
}

TEST(ReportData, SampleRowsInDemoMode) {
    Setting setting("UTC", "en");
    // Stored rows for the same day are never read.
    const glide::Rows stored{{"2025-03-05|14|0|1741183200|", words(99999)}};
    const ReportData day = report(stored, at(march5), 1, std::nullopt, true, true);
    std::vector<std::string> expected;
    for (int hour = 8; hour <= 19; ++hour)
        expected.push_back("2025-03-05|" + std::to_string(hour) + "|0|" +
                           std::to_string(1741132800 + hour * 3600) + "|");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys(day.scope()), expected);
    EXPECT_EQ(day.bars()[14], 320);
    EXPECT_EQ(day.bars()[7], 0);
    EXPECT_EQ(day.bars()[20], 0);
    glide::Stats hour14(320, 1725, 2030, 150000);
    hour14.back = 80;
    hour14.marks[0] = 26;
    EXPECT_EQ(day.scope().begin()->second.ms, 150000);
    for (const auto& [key, stats] : day.scope())
        if (key.starts_with("2025-03-05|14|")) {
            EXPECT_EQ(stats, hour14);
        }
    EXPECT_EQ(day.total().words, 1860);
    EXPECT_TRUE(day.apps().isEmpty());
    EXPECT_FALSE(day.partial());

    // Factors 10, 9, … 4 from the newest day back, then 10 again.
    const ReportData week = report(stored, at(march5), 8, std::nullopt, true);
    EXPECT_EQ(week.bars(), (std::vector<int64_t>{1860, 741, 928, 1113, 1298, 1485, 1669, 1860}));
    EXPECT_EQ(count(week.scope()), 8 * 12);
    EXPECT_EQ(count(report(stored, at(march5), 0, std::nullopt, true).scope()), 0);
}

// New York sets its clock forward on 9 March 2025 (no 02:00) and back on 2 November (01:00 twice).
TEST(ReportData, RepeatedAndSkippedHours) {
    Setting setting("America/New_York", "en");
    const int64_t springNoon = 1741536000;
    const int64_t autumnNoon = 1762102800;

    const glide::Rows rows{
        {history::bucketKey(moment(1762059600), ""), words(4)}, // first 01:00
        {history::bucketKey(moment(1762063200), ""), words(5)}, // second 01:00
        {history::bucketKey(moment(1741503600), ""), words(6)}, // 03:00 after the gap
    };
    const ReportData autumn = report(rows, at(autumnNoon), 1);
    EXPECT_EQ(autumn.bars()[1], 9);
    EXPECT_EQ(autumn.bars()[2], 0);
    EXPECT_EQ(autumn.label(1), QStringLiteral("1:00\u202fAM"));
    const ReportData spring = report(rows, at(springNoon), 1);
    EXPECT_EQ(spring.bars()[2], 0);
    EXPECT_EQ(spring.bars()[3], 6);
    // The skipped hour is named by the next time that exists.
    EXPECT_EQ(spring.label(2), QStringLiteral("3:00\u202fAM"));
    EXPECT_EQ(spring.label(3), QStringLiteral("3:00\u202fAM"));

    // The sample rows keep twelve hours, each with the offset in force on its day.
    for (const int64_t noon : {springNoon, autumnNoon}) {
        const ReportData demo = report({}, at(noon), 2, std::nullopt, true);
        EXPECT_EQ(count(demo.scope()), 24);
        for (const auto& [key, stats] : demo.scope()) {
            SCOPED_TRACE(key);
            const bool after = key.starts_with(noon == springNoon ? "2025-03-09" : "2025-11-01");
            EXPECT_NE(key.find(after ? "|-14400|" : "|-18000|"), std::string::npos);
        }
    }

    // A week that ends just after midnight past the change still has its own seven days: steps
    // of 86 400 seconds would land at 23:30 of the day before.
    const glide::Rows days{{"2025-03-06|9|-18000|0|", words(1)}, {"2025-03-05|9|-18000|0|", words(2)}};
    const ReportData week = report(days, at(1741753800), 7);
    EXPECT_EQ(week.bars(), (std::vector<int64_t>{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(week.label(0), QStringLiteral("Mar 6"));
    EXPECT_EQ(week.label(6), QStringLiteral("Mar 12"));
}

TEST(ReportData, FiguresWithoutDataAndWithTooLittle) {
    Setting setting("UTC", "en");
    const ReportData none = report({}, at(march5), 1);
    EXPECT_FALSE(none.hasData());
    EXPECT_EQ(none.headline(), QStringLiteral("0"));
    EXPECT_EQ(none.actualText(), QStringLiteral("—"));
    EXPECT_EQ(none.wpmText(), QStringLiteral("—"));
    EXPECT_EQ(none.activeTime(), QStringLiteral("0"));
    EXPECT_FALSE(none.more());
    EXPECT_EQ(none.focus(), 0);
    EXPECT_EQ(none.focusText(), QStringLiteral("12:00\u202fAM   ·   0"));
    EXPECT_EQ(none.summary(), QStringLiteral("0 words   ·   0 active minutes   ·   0 keystrokes"));

    glide::Stats brief;
    brief.keys = 1;
    brief.ms = 9000;
    const ReportData little = report({{"2025-03-05|9|0|1741165200|", brief}}, at(march5), 1);
    EXPECT_TRUE(little.hasData());
    EXPECT_TRUE(little.more());
    EXPECT_EQ(little.wpmText(), QStringLiteral("—"));
    EXPECT_EQ(little.actualText(), QStringLiteral("—"));

    glide::Stats typed(12345, 61725, 70000, 25 * 60000 + 30000);
    const ReportData full = report({{"2025-03-05|9|0|1741165200|", typed}}, at(march5), 1);
    EXPECT_FALSE(full.more());
    EXPECT_EQ(full.actualText(), QStringLiteral("484"));
    EXPECT_EQ(full.wpmText(), QStringLiteral("484"));
    EXPECT_EQ(full.focusText(), QStringLiteral("9:00\u202fAM   ·   12,345"));
    EXPECT_EQ(full.summary(),
              QStringLiteral("12,345 words   ·   25.5 active minutes   ·   70,000 keystrokes"));
}

// Counts take the form the language's plural rules give the number: one, few, many and other in
// Polish and Ukrainian, and fractions of minutes their own.
TEST(ReportData, CountsInTheLanguagesGrammar) {
    struct Row {
        const char* language;
        int64_t count;
        int64_t ms;
        const char* summary;
        const char* caption; // the share caption's second and third lines
    };
    const Row rows[] = {
        {"en", 1, 60000, "1 word   ·   1 active minute   ·   1 keystroke",
         "1 word\n— WPM · 1 active minute · 1 keystroke"},
        {"en", 2, 120000, "2 words   ·   2 active minutes   ·   2 keystrokes", nullptr},
        {"en", 22, 3708000, "22 words   ·   61.8 active minutes   ·   22 keystrokes", nullptr},
        {"pl", 1, 60000, "1 słowo   ·   1 minuta aktywności   ·   1 naciśnięcie", nullptr},
        {"pl", 2, 120000, "2 słowa   ·   2 minuty aktywności   ·   2 naciśnięcia", nullptr},
        {"pl", 5, 300000, "5 słów   ·   5 minut aktywności   ·   5 naciśnięć", nullptr},
        {"pl", 22, 3708000, "22 słowa   ·   61,8 minuty aktywności   ·   22 naciśnięcia",
         "22 słowa\n— WPM · 61,8 minuty aktywności · 22 naciśnięcia"},
        {"pl", 58079, 1320000, "58\u00a0079 słów   ·   22 minuty aktywności   ·   58\u00a0079 naciśnięć",
         nullptr},
        {"uk", 1, 60000, "1 слово   ·   1 хвилина активності   ·   1 натискання", nullptr},
        {"uk", 2, 120000, "2 слова   ·   2 хвилини активності   ·   2 натискання", nullptr},
        {"uk", 5, 300000, "5 слів   ·   5 хвилин активності   ·   5 натискань", nullptr},
        {"uk", 22, 3708000, "22 слова   ·   61,8 хвилини активності   ·   22 натискання", nullptr},
        {"uk", 8217, 300000, "8\u00a0217 слів   ·   5 хвилин активності   ·   8\u00a0217 натискань",
         "8\u00a0217 слів\n— WPM · 5 хвилин активності · 8\u00a0217 натискань"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.language) + " " + std::to_string(row.count));
        Setting setting("UTC", row.language);
        // The speed needs ten seconds of typing: with less, it is "—" and the rest stays.
        glide::Stats typed(row.count, 1, row.count, row.ms);
        const ReportData data = report({{"2025-03-05|9|0|1741165200|", typed}}, at(march5), 1);
        EXPECT_EQ(data.summary(), QString::fromUtf8(row.summary));
        if (row.caption) {
            const QStringList lines = data.snapshot()->shareText().split(QLatin1Char('\n'));
            ASSERT_GE(lines.size(), 3);
            const QString wpm = data.wpmText() + QStringLiteral(" WPM");
            EXPECT_EQ(lines[1] + QLatin1Char('\n') + lines[2],
                      QString::fromUtf8(row.caption).replace(QStringLiteral("— WPM"), wpm));
        }
    }
}

TEST(ReportData, TextsInTheInterfaceLanguage) {
    struct Row {
        const char* language;
        const char* hour;
        const char* day;
        const char* range;
        const char* headline;
        const char* formula;
    };
    const Row rows[] = {
        {"en", "9:00\u202fAM", "Mar 5", "Feb 27, 2025 – Mar 5, 2025", "12,345",
         "How speed is measured\nwords/min = words ÷ active minutes\nWPM = characters ÷ 5 ÷ active minutes"},
        {"de", "09:00", "5. März", "27. Feb. 2025 – 5. März 2025", "12.345",
         "So wird das Tempo gemessen\nWörter/Min. = Wörter ÷ aktive Minuten\nWPM = Zeichen ÷ 5 ÷ aktive "
         "Minuten"},
        {"ja", "9:00", "3月5日", "2025年2月27日 – 2025年3月5日", "12,345",
         "速度の計算方法\n単語/分 = 単語 ÷ 入力時間（分）\nWPM = 文字 ÷ 5 ÷ 入力時間（分）"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        Setting setting("UTC", row.language);
        const glide::Rows input{{"2025-03-05|9|0|1741165200|", glide::Stats(12345, 1, 1, 1)}};
        EXPECT_EQ(report(input, at(march5), 1).label(9), QString::fromUtf8(row.hour));
        const ReportData week = report(input, at(march5), 7);
        EXPECT_EQ(week.label(6), QString::fromUtf8(row.day));
        EXPECT_EQ(week.rangeText(), QString::fromUtf8(row.range));
        EXPECT_EQ(week.headline(), QString::fromUtf8(row.headline));
        EXPECT_EQ(week.formulaText(), QString::fromUtf8(row.formula));
    }
    Setting setting("UTC", "en");
    EXPECT_EQ(report({}, at(march5), 1).rangeText(), QStringLiteral("Mar 5, 2025"));
}

TEST(ReportData, AxisMarks) {
    Setting setting("UTC", "en");
    EXPECT_EQ(report({}, at(march5), 1).axisMarks(), (std::vector<int64_t>{0, 4, 8, 12, 16, 20}));
    EXPECT_EQ(report({}, at(march5), 7).axisMarks(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(report({}, at(march5), 30).axisMarks(), (std::vector<int64_t>{0, 4, 8, 12, 16, 20, 24, 28}));
}

TEST(ReportData, CountersAndMarks) {
    Setting setting("UTC", "de");
    glide::Stats stats(1, 2000, 3000, 4);
    stats.back = 5000;
    stats.forward = 6;
    stats.mods = 7;
    stats.shortcuts = 8;
    stats.symbols = 9;
    stats.marks = {1000, 2, 3, 4, 5, 6, 7, 8, 9};
    const ReportData data = report({{"2025-03-05|9|0|1741165200|", stats}}, at(march5), 1);
    const QList<ReportData::Line> counters{
        {QStringLiteral("Tastenanschläge"), QStringLiteral("3.000")},
        {QStringLiteral("Zeichen"), QStringLiteral("2.000")},
        {QStringLiteral("Rücktaste"), QStringLiteral("5.000")},
        {QStringLiteral("Entf-Taste"), QStringLiteral("6")},
        {QStringLiteral("Modifikatortasten"), QStringLiteral("7")},
        {QStringLiteral("Tastenkürzel"), QStringLiteral("8")},
        {QStringLiteral("Symbole"), QStringLiteral("9")},
    };
    EXPECT_EQ(data.counters(), counters);
    QStringList names;
    QStringList values;
    for (const auto& line : data.marks()) {
        names << line.name;
        values << line.value;
    }
    EXPECT_EQ(names, (QStringList{".", ",", "?", "!", ":", ";", "\u2019", "-", "andere"}));
    EXPECT_EQ(values, (QStringList{"1.000", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

TEST(ReportData, ApplicationsWithPlainNumbers) {
    const glide::Rows rows{
        {"2025-03-05|9|0|1741165200|org.gnome.TextEditor", glide::Stats(12345, 1, 60000, 1)},
        {"2025-03-05|10|0|1741168800|org.gnome.TextEditor", glide::Stats(5, 1, 7, 1)},
        {"2025-03-05|10|0|1741168800|Zed", glide::Stats(1, 1, 2, 1)},
        {"2025-03-05|10|0|1741168800|\u00e9t\u00e9", glide::Stats(3, 1, 4, 1)},
        {"2025-03-05|11|0|1741172400|", glide::Stats(100, 1, 100, 1)},
        {"2025-03-04|11|0|1741086000|old.app", glide::Stats(100, 1, 100, 1)},
    };
    {
        Setting setting("UTC", "en");
        const ReportData data = report(rows, at(march5), 1, std::nullopt, false, true);
        EXPECT_TRUE(data.partial());
        const QList<ReportData::Line> apps{
            {QStringLiteral("Zed"), QStringLiteral("1 word · 2 keystrokes")},
            {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("12350 words · 60007 keystrokes")},
            {QStringLiteral("\u00e9t\u00e9"), QStringLiteral("3 words · 4 keystrokes")},
        };
        EXPECT_EQ(data.apps(), apps);
        EXPECT_EQ(data.headline(), QStringLiteral("12,454"));
        const auto byApp = data.byApp();
        EXPECT_EQ(byApp.size(), 4u);
        EXPECT_EQ(byApp.at("").size(), 1u);
        EXPECT_EQ(byApp.at("org.gnome.TextEditor").size(), 2u);

        // Without the split, or over sample rows, there is no list.
        const ReportData off = report(rows, at(march5), 1, std::nullopt, false, false);
        EXPECT_TRUE(off.apps().isEmpty());
        EXPECT_TRUE(off.byApp().empty());
        EXPECT_FALSE(off.partial());

        // Every hour split: no note.
        glide::Rows split = rows;
        split.erase("2025-03-05|11|0|1741172400|");
        EXPECT_FALSE(report(split, at(march5), 1, std::nullopt, false, true).partial());
    }
    Setting setting("UTC", "de");
    const ReportData data = report(rows, at(march5), 1, std::nullopt, false, true);
    EXPECT_EQ(data.apps()[1].value, QStringLiteral("12350 Wörter · 60007 Tastenanschläge"));
    EXPECT_EQ(data.headline(), QStringLiteral("12.454"));
}

TEST(ReportData, ShareCard) {
    Setting setting("UTC", "en");
    const glide::Rows rows{
        {"2025-03-05|9|0|1741165200|", glide::Stats(12345, 61725, 70000, 25 * 60000 + 30000)}};
    const ReportData week = report(rows, at(march5), 7);
    const std::optional<Snapshot> card = week.snapshot();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title, QStringLiteral("Feb 27, 2025 – Mar 5, 2025"));
    EXPECT_EQ(card->headline, QStringLiteral("12,345"));
    EXPECT_EQ(card->label, QStringLiteral("words"));
    const QList<std::pair<QString, QString>> metrics{
        {QStringLiteral("484"), QStringLiteral("WPM")},
        {QStringLiteral("25.5"), QStringLiteral("active minutes")},
        {QStringLiteral("70,000"), QStringLiteral("keystrokes")}};
    EXPECT_EQ(card->metrics, metrics);
    EXPECT_EQ(card->bars, (QList<int64_t>{0, 0, 0, 0, 0, 0, 12345}));
    EXPECT_EQ(card->speed, 484);
    EXPECT_FALSE(card->trainer);
    EXPECT_NE(week.snapshot()->id, card->id);

    const ReportData demo = report(rows, at(march5), 1, std::nullopt, true);
    EXPECT_EQ(demo.snapshot()->title, QStringLiteral("Sample data · Mar 5, 2025"));
    // Shown for all computers, the card says so.
    ReportData all = report(rows, at(march5), 1);
    all.setAllComputers(true);
    EXPECT_EQ(all.snapshot()->title, QStringLiteral("All computers · Mar 5, 2025"));

    // Nothing typed: no card. A key pressed too briefly for a speed: a card without one.
    EXPECT_FALSE(report({}, at(march5), 1).snapshot());
    glide::Stats brief;
    brief.keys = 1;
    brief.ms = 9000;
    const auto keysOnly = report({{"2025-03-05|9|0|1741165200|", brief}}, at(march5), 1).snapshot();
    ASSERT_TRUE(keysOnly);
    EXPECT_EQ(keysOnly->speed, std::nullopt);
    EXPECT_EQ(keysOnly->metrics[0].first, QStringLiteral("—"));
}
