#pragma once

// Sums over hour rows, as tests read them back.

#include <cstdint>
#include <string>

#include "history/calendar.h"
#include <glide/counter.h>
#include <glide/stats.h>

namespace testsupport {

// The counters of all rows whose key starts with `prefix` (all rows when it is empty).
inline glide::Stats sumOf(const glide::Rows& rows, const std::string& prefix = "") {
    glide::Stats sum;
    for (const auto& [key, stats] : rows)
        if (key.compare(0, prefix.size(), prefix) == 0) sum += stats;
    return sum;
}

// The keys of the rows whose application is `app`.
inline int64_t keysOf(const glide::Rows& rows, const std::string& app) {
    int64_t keys = 0;
    for (const auto& [key, stats] : rows)
        if (keyglide::history::BucketKey::appOf(key) == app) keys += stats.keys;
    return keys;
}

} // namespace testsupport
