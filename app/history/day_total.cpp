#include "day_total.h"

namespace keyglide {

glide::Stats todayTotal(const glide::Rows& rows, std::string_view day) {
    glide::Stats sum;
    if (day.empty()) return sum;
    const auto [begin, end] = history::BucketKey::rowsOfDays(rows, day, day);
    for (auto it = begin; it != end; ++it) sum += it->second;
    return sum;
}

glide::Stats todayTotal(const glide::Rows& rows, history::Date now) {
    return todayTotal(rows, history::dayKey(now));
}

} // namespace keyglide
