#pragma once

// What one day of the rows adds up to: the today figures of the tray, the popover and the bus.

#include "calendar.h"

#include <glide/stats.h>

#include <chrono>
#include <string_view>

namespace keyglide {

// The sum of the rows of one day (keys that begin with its day key); zero when there are none.
glide::Stats todayTotal(const glide::Rows& rows, std::string_view day);
// The same for the day of `now` in the shared calendar.
glide::Stats todayTotal(const glide::Rows& rows, history::Date now = std::chrono::system_clock::now());

} // namespace keyglide
