#pragma once

#include <glide/marks.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace glide {

// a + b, or the limit it passes. Counting never gets near the limits, but a stored row can hold
// any count: sums of such rows stop at the largest (or smallest) count rather than wrap round.
constexpr int64_t saturatedSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// The typing counters of one bucket (an hour, or an hour of one application), of the live window,
// or of any aggregate of them.
struct Stats {
    int64_t words = 0;
    int64_t chars = 0;
    int64_t keys = 0;
    int64_t ms = 0;
    int64_t back = 0;
    int64_t forward = 0;
    int64_t mods = 0;
    int64_t shortcuts = 0;
    int64_t symbols = 0;
    // "." "," "?" "!" ":" ";" apostrophes, hyphens, other punctuation: a list like a
    // std::vector<int64_t> that holds these nine in place.
    Marks marks = Marks(9, 0);

    // The zero record.
    Stats() = default;
    Stats(int64_t words, int64_t chars, int64_t keys, int64_t ms);

    // Field-by-field, each sum stopping at the limits (saturatedSum); marks are as long as the
    // shorter of the two lists.
    Stats& operator+=(const Stats& other);
    friend Stats operator+(Stats a, const Stats& b) { return a += b; }
    bool operator==(const Stats&) const = default;

    // count per second of active time, or nothing below `minimum` ms (or with no active time).
    std::optional<int64_t> rate(int64_t count, int64_t minimum) const;
    // Real words per minute.
    std::optional<int64_t> actual() const;
    // Standard words per minute (five characters a word).
    std::optional<int64_t> wpm() const;
    // Characters per minute.
    std::optional<int64_t> cpm() const;

    // Compact JSON object with the ten keys in field order.
    std::string toJSON() const;
    // Every key required, integers only; other keys ignored. Throws DecodingError.
    static Stats fromJSON(std::string_view text);
};

} // namespace glide
