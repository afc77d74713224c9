// Speed and corrections per application from hand-computed rows: the list's figures, its orders,
// the overview's fastest and slowest, and one application's speed by hour.
#include "reports/app_speeds.h"

#include "ui/format.h"
#include "ui/texts.h"

#include <support.h>

#include <QLocale>

#include <gtest/gtest.h>

using namespace keyglide;

namespace {

// 2025-03-05 00:00 UTC; the rows' keys are written out for that day in UTC.
constexpr int64_t midnight = 1741132800;

std::string key(int hour, const std::string& app, const std::string& day = "2025-03-05",
                int64_t start = midnight) {
    return day + "|" + std::to_string(hour) + "|0|" + std::to_string(start + hour * 3600) + "|" + app;
}

glide::Stats row(int64_t words, int64_t chars, int64_t keys, int64_t ms, int64_t back, int64_t forward) {
    glide::Stats stats(words, chars, keys, ms);
    stats.back = back;
    stats.forward = forward;
    return stats;
}

class AppSpeeds : public testing::Test {
protected:
    AppSpeeds() : m_zone("TZ", "UTC"), m_locale(QLocale()) {
        setSystemLanguagesForTesting(QStringList{QStringLiteral("en")});
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        glide::Stats shortcuts;
        shortcuts.mods = 4;
        shortcuts.shortcuts = 2;
        m_rows = std::make_shared<const glide::Rows>(glide::Rows{
            {key(9, "editor"), row(110, 600, 700, 60000, 20, 8)},
            {key(10, "editor"), row(55, 250, 350, 30000, 10, 2)},
            {key(9, "terminal"), row(40, 250, 400, 20000, 40, 0)},
            // Under ten seconds of active time: no speed, but corrections.
            {key(11, "notes"), row(8, 40, 45, 9999, 5, 0)},
            // Shortcuts alone: no active time and no keystroke that counts.
            {key(12, "launcher"), shortcuts},
            // An hour without the split, and another day: in no application of the day.
            {key(13, ""), row(100, 500, 600, 60000, 0, 0)},
            {key(9, "editor", "2025-03-04", midnight - 86400), row(999, 9999, 9999, 600000, 0, 0)},
        });
    }
    ~AppSpeeds() override {
        setSystemLanguagesForTesting(std::nullopt);
        QLocale::setDefault(m_locale);
    }

    ReportData day() const {
        return ReportData(m_rows, false, true, QDateTime::fromSecsSinceEpoch(midnight + 10 * 3600), 1);
    }

    testsupport::ScopedEnv m_zone;
    QLocale m_locale;
    std::shared_ptr<const glide::Rows> m_rows;
};

std::vector<std::string> names(const std::vector<AppSpeed>& apps) {
    std::vector<std::string> out;
    for (const AppSpeed& app : apps) out.push_back(app.app);
    return out;
}

TEST_F(AppSpeeds, FiguresPerApplicationAsComputedByHand) {
    const ReportData data = day();
    const std::vector<AppSpeed> apps = appSpeeds(data.scope());
    struct Expected {
        const char* name;
        int64_t words;
        const char* speed;
        const char* corrections;
    };
    // editor: 850 characters in 90 s = 850 × 12 000 / 90 000 = 113.3 → 113; (30 + 10) per 1050 keys.
    // terminal: 250 × 12 000 / 20 000 = 150; 40 per 400. notes: 9999 ms is under the minimum.
    const Expected expected[] = {
        {"editor", 165, "113", "3.8"},
        {"launcher", 0, "\u2014", "\u2014"},
        {"notes", 8, "\u2014", "11.1"},
        {"terminal", 40, "150", "10.0"},
    };
    ASSERT_EQ(apps.size(), std::size(expected)) << "the split-less hour and the other day are in none";
    for (size_t i = 0; i < apps.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(apps[i].app, expected[i].name);
        EXPECT_EQ(apps[i].words, expected[i].words);
        EXPECT_EQ(speedText(apps[i].wpm()), QString::fromUtf8(expected[i].speed));
        EXPECT_EQ(correctionText(apps[i].correctionRate()), QString::fromUtf8(expected[i].corrections));
    }
    // The totals' formula: the editor's two hours summed give the speed of their sum.
    glide::Stats editor = m_rows->at(key(9, "editor")) + m_rows->at(key(10, "editor"));
    EXPECT_EQ(apps[0].wpm(), editor.wpm());
}

TEST_F(AppSpeeds, SortsByEachColumnWithTheFigurelessLast) {
    std::vector<AppSpeed> apps = appSpeeds(day().scope());
    struct Case {
        AppOrder order;
        bool reversed;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {AppOrder::name, false, {"editor", "launcher", "notes", "terminal"}},
        {AppOrder::name, true, {"terminal", "notes", "launcher", "editor"}},
        {AppOrder::words, false, {"editor", "terminal", "notes", "launcher"}},
        {AppOrder::speed, false, {"terminal", "editor", "launcher", "notes"}},
        {AppOrder::speed, true, {"editor", "terminal", "launcher", "notes"}},
        {AppOrder::corrections, false, {"notes", "terminal", "editor", "launcher"}},
        {AppOrder::corrections, true, {"editor", "terminal", "notes", "launcher"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order) * 2 + c.reversed);
        sortApps(apps, c.order, c.reversed);
        EXPECT_EQ(names(apps), c.names);
    }
}

TEST_F(AppSpeeds, FastestAndSlowestNeedTwoSpeeds) {
    const std::vector<AppSpeed> apps = appSpeeds(day().scope());
    const std::optional<SpeedExtremes> extremes = speedExtremes(apps);
    ASSERT_TRUE(extremes);
    EXPECT_EQ(extremes->fastest.app, "terminal");
    EXPECT_EQ(extremes->slowest.app, "editor");
    EXPECT_EQ(extremesText(*extremes),
              QStringLiteral("Fastest in terminal (150 WPM) · slowest in editor (113 WPM)"));

    std::vector<AppSpeed> one;
    for (const AppSpeed& app : apps)
        if (app.app != "terminal") one.push_back(app);
    EXPECT_FALSE(speedExtremes(one)) << "one application with a speed has no slowest";
}

TEST_F(AppSpeeds, SpeedByHourOfOneApplication) {
    const std::vector<std::optional<int64_t>> editor = hourlySpeeds(day().scope(), "editor");
    ASSERT_EQ(editor.size(), 24u);
    for (size_t h = 0; h < 24; ++h) {
        SCOPED_TRACE(h);
        // 600 × 12 000 / 60 000 and 250 × 12 000 / 30 000.
        EXPECT_EQ(editor[h], h == 9    ? std::optional<int64_t>(120)
                             : h == 10 ? std::optional<int64_t>(100)
                                       : std::nullopt);
    }
    const auto notes = hourlySpeeds(day().scope(), "notes");
    EXPECT_TRUE(std::all_of(notes.begin(), notes.end(), [](const auto& s) { return !s; }))
        << "too brief an hour";

    // Over seven days an hour of the day sums its days: hour 9 of the editor takes in the 4th.
    const ReportData week(m_rows, false, true, QDateTime::fromSecsSinceEpoch(midnight + 10 * 3600), 7);
    EXPECT_EQ(hourlySpeeds(week.scope(), "editor")[9],
              (glide::Stats(0, 600 + 9999, 0, 60000 + 600000).wpm()));
}

} // namespace
