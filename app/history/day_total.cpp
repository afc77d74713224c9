#include "day_total.h"

#include <string>

namespace keyglide {

glide::Stats todayTotal(const glide::Rows& rows, std::string_view day) {
    glide::Stats sum;
    if (day.empty()) return sum;
    // Keys begin with their day, so one day's rows stand together in the map.
    for (auto it = rows.lower_bound(std::string(day)); it != rows.end(); ++it) {
        if (it->first.compare(0, day.size(), day) != 0) break;
        sum += it->second;
    }
    return sum;
}

glide::Stats todayTotal(const glide::Rows& rows, history::Date now) {
    return todayTotal(rows, history::dayKey(now));
}

} // namespace keyglide
