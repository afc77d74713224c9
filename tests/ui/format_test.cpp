// The shared figures and colours: status symbols, speeds, minutes, today's sum, the accent.
#include "history/day_total.h"
#include "ui/colors.h"
#include "ui/format.h"

#include <support.h>

#include <QLocale>
#include <QPalette>

#include <gtest/gtest.h>

using namespace keyglide;

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Sets the default locale for one test and puts the previous one back.
class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

} // namespace

TEST(StatusIcon, EveryStatusWordHasItsSymbol) {
    const std::pair<const char*, const char*> rows[] = {
        {"error", "exclamationmark.triangle"},
        {"interrupted", "exclamationmark.triangle"},
        {"paused", "pause.circle"},
        {"protected", "shield"},
        {"unseen", "exclamationmark.triangle"},
        {"setup", "lock"},
        {"tracking", "pencil"},
        {"idle", "pencil"},
        {"", "pencil"},
        {"Error", "pencil"},
    };
    for (const auto& [status, symbol] : rows) {
        SCOPED_TRACE(status);
        EXPECT_EQ(statusIcon(QString::fromLatin1(status)), QString::fromLatin1(symbol));
    }
}

TEST(Figures, SpeedsAndMinutesInTheLocalesForm) {
    struct Row {
        const char* name;
        std::optional<int64_t> speed;
        int64_t ms;
        const char* english;
        const char* englishMinutes;
        const char* german;
        const char* germanMinutes;
    };
    const Row rows[] = {
        {"no speed, no time", std::nullopt, 0, "—", "0", "—", "0"},
        {"zero is a speed", 0, 9000, "0", "0.2", "0", "0,2"},
        {"whole minutes have no fraction", 57, 180000, "57", "3", "57", "3"},
        {"half a minute", 63, 750000, "63", "12.5", "63", "12,5"},
        {"rounds to a whole minute", 120, 179999, "120", "3", "120", "3"},
        {"grouped thousands", 12345, 60000 * 1234 + 30000, "12,345", "1,234.5", "12.345", "1.234,5"},
        {"a tenth by rounding", 1, 8999, "1", "0.1", "1", "0,1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            DefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
            EXPECT_EQ(speedText(row.speed), QString::fromUtf8(row.english));
            EXPECT_EQ(activeText(row.ms), QString::fromUtf8(row.englishMinutes));
        }
        {
            DefaultLocale locale(QLocale(QLocale::German, QLocale::Germany));
            EXPECT_EQ(speedText(row.speed), QString::fromUtf8(row.german));
            EXPECT_EQ(activeText(row.ms), QString::fromUtf8(row.germanMinutes));
        }
    }
}

// Percentages and seconds as the interface language writes them: the space before % where the
// language puts one, the decimal comma where it uses one, European Portuguese grouping for "pt".
TEST(Figures, PercentSecondsAndGroupingInTheLanguagesConventions) {
    struct Row {
        QLocale locale;
        const char* percent;
        const char* seconds;
        const char* grouped;
    };
    const Row rows[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "97%", "30.0 s", "1,234"},
        {QLocale(QLocale::German, QLocale::Germany), "97\u00a0%", "30,0 s", "1.234"},
        {QLocale(QLocale::French, QLocale::France), "97\u00a0%", "30,0 s", "1\u202f234"},
        {QLocale(QLocale::Spanish, QLocale::Spain), "97\u00a0%", "30,0 s", "1234"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "97\u00a0%", "30,0 s", "1\u00a0234"},
        {QLocale(QLocale::Finnish, QLocale::Finland), "97\u00a0%", "30,0 s", "1\u00a0234"},
        {QLocale(QLocale::Polish, QLocale::Poland), "97%", "30,0 s", "1234"},
        {QLocale(QLocale::Portuguese, QLocale::Portugal), "97%", "30,0 s", "1234"},
        {QLocale(QLocale::Japanese, QLocale::Japan), "97%", "30.0 s", "1,234"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.locale.name().toStdString());
        DefaultLocale locale(row.locale);
        EXPECT_EQ(percentText(97), QString::fromUtf8(row.percent));
        EXPECT_EQ(secondsText(29.96), QString::fromUtf8(row.seconds));
        EXPECT_EQ(groupedText(1234), QString::fromUtf8(row.grouped));
    }
}

TEST(Figures, TheCLocaleStillGroups) {
    DefaultLocale locale(QLocale::c());
    EXPECT_EQ(speedText(1234567), "1,234,567");
    EXPECT_EQ(groupedText(-1500), "-1,500");
}

TEST(TodayTotal, SumsOnlyTheRowsOfThatDay) {
    glide::Rows rows;
    rows["2024-03-04|23|3600|1709589600|"] = glide::Stats(100, 500, 600, 60000);
    rows["2024-03-05|0|3600|1709593200|"] = glide::Stats(3, 15, 20, 4000);
    rows["2024-03-05|14|3600|1709643600|org.gnome.TextEditor"] = glide::Stats(4, 20, 25, 5000);
    rows["2024-03-05|14|3600|1709643600|org.kde.kate"] = glide::Stats(5, 25, 30, 6000);
    rows["2024-03-06|0|3600|1709679600|"] = glide::Stats(1000, 5000, 6000, 600000);

    const glide::Stats today = todayTotal(rows, "2024-03-05");
    EXPECT_EQ(today, glide::Stats(12, 60, 75, 15000));
    EXPECT_EQ(today.marks.size(), 9u);
    EXPECT_EQ(todayTotal(rows, "2024-03-07"), glide::Stats());
    EXPECT_EQ(todayTotal({}, "2024-03-05"), glide::Stats());
}

TEST(TodayTotal, TheDayOfAMomentIsTheLocalCalendarDay) {
    testsupport::ScopedEnv zone("TZ", "America/New_York");
    glide::Rows rows;
    rows["2024-03-04|21|-18000|1709604000|"] = glide::Stats(7, 35, 40, 9000);
    rows["2024-03-05|9|-18000|1709647200|"] = glide::Stats(2, 10, 12, 3000);
    // 02:30 UTC on the 5th is still the evening of the 4th in New York.
    const auto evening = std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + std::chrono::minutes(150);
    EXPECT_EQ(todayTotal(rows, history::Date(evening)).words, 7);
    EXPECT_EQ(todayTotal(rows, history::Date(evening + std::chrono::hours(12))).words, 2);
}

TEST(Accent, FollowsTheWindowColour) {
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xf2, 0xf2, 0xf2));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x26));
    EXPECT_FALSE(isDark(light));
    EXPECT_TRUE(isDark(dark));
    EXPECT_EQ(accent(light), QColor::fromRgbF(0.01f, 0.42f, 0.39f));
    EXPECT_EQ(accent(dark), QColor::fromRgbF(0.36f, 0.85f, 0.78f));
    EXPECT_EQ(accent(dark).alpha(), 255);
}
