#pragma once

// Typing speed and corrections per application, from the rows of a report's days: the figures of
// the activity page's application list, the overview's fastest and slowest application, and the
// speeds by hour of one application. No widgets here.

#include "report_data.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keyglide {

struct AppSpeed {
    std::string app;
    int64_t words = 0;
    int64_t chars = 0;
    int64_t keys = 0;
    int64_t ms = 0;
    int64_t corrections = 0; // backspace and forward delete
    // Words per minute by the totals' formula (characters ÷ 5 ÷ active minutes), none below ten
    // seconds of active time.
    std::optional<int64_t> wpm() const;
    // Corrections per 100 keystrokes, none without keystrokes.
    std::optional<double> correctionRate() const;
    bool operator==(const AppSpeed&) const = default;
};

// The applications of the rows, in code-point order of their ids; hours recorded without the
// split (an empty id) are in none.
std::vector<AppSpeed> appSpeeds(ReportData::Scope rows);

enum class AppOrder { name, words, speed, corrections };
// Sorts by one column: names ascending, figures highest first (`reversed` turns either round).
// Applications without a figure come last either way; ties keep the order of their names.
void sortApps(std::vector<AppSpeed>& apps, AppOrder order, bool reversed = false);

// The applications typed fastest and slowest in, among those with a speed; none unless two have one.
struct SpeedExtremes {
    AppSpeed fastest;
    AppSpeed slowest;
};
std::optional<SpeedExtremes> speedExtremes(const std::vector<AppSpeed>& apps);

// Words per minute of one application in each hour of the day (0 to 23), over all the rows'
// days; none for an hour with too little typing in it.
std::vector<std::optional<int64_t>> hourlySpeeds(ReportData::Scope rows, const std::string& app);

// The figures as the list shows them: the words grouped, the speed or "—", and the correction
// rate with one fraction digit or "—".
QString correctionText(std::optional<double> rate);
// The overview's line: "Fastest in org.gnome.TextEditor (72 WPM) · slowest in kitty (41 WPM)".
QString extremesText(const SpeedExtremes& extremes);

} // namespace keyglide
