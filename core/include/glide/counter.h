#pragma once

#include <glide/press.h>
#include <glide/row_key.h>
#include <glide/stats.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace glide {

// The rows by bucket key, in the keys' order. A row is one block of memory (the map's node, with
// its key and its counters in place; only a key longer than RowKey keeps in place has a second),
// and a row is found by any text without making a key.
using Rows = std::map<RowKey, Stats, std::less<>>;

// Turns classified presses and clock ticks into per-bucket rows: counts, words, active time, and
// the live speed of the last minute. Times are milliseconds on a monotonic clock and must not go
// backwards between calls. A plain value: copies are independent.
class Counter {
public:
    // All rows, keyed by bucket key.
    Rows rows;
    // Key of the row that receives the counts of the next presses; set by the owner.
    std::string bucket;

    void press(const Press& press, int64_t ms);
    // Ends the current word now; it counts when it qualifies. Called on mouse clicks.
    void close();
    // Accrues active time and applies the idle rule.
    void tick(int64_t now);
    // Ends the typing run; with finish the pending word counts, without it is dropped.
    void stop(int64_t now, bool finish);
    // Words per minute over the active time of the last minute, or nothing under 5 s of it.
    std::optional<int64_t> live() const;
    // The sum of all rows.
    Stats total() const;

private:
    enum Unit : uint8_t { letter, digit, join };
    static constexpr int capacity = 128;
    static constexpr int64_t window = 60;

    // One second of the live window; only characters and active time feed the live speed.
    struct Bin {
        int64_t second;
        int64_t chars;
        int64_t ms;
    };
    static constexpr int64_t noSecond = INT64_MIN;

    Stats& rowOf(const std::string& key);
    // Accrual: the second after each typing press is active. `row` is the bucket's row when the
    // caller has it already.
    void accrue(int64_t now, Stats* row);
    void push(Unit unit);
    void discard();
    void endRun();
    Bin& binOf(int64_t second);

    // The units of the word being typed, oldest first, in a ring that keeps the newest 128.
    std::array<Unit, capacity> m_tail{};
    int m_head = 0;
    int m_size = 0;
    int m_letters = 0;
    bool m_prefix = false;
    bool m_prefixLetter = false;
    bool m_uncertain = false;
    std::string m_owner;
    std::optional<int64_t> m_last;
    int64_t m_cursor = 0;
    // Bins by second modulo the window; a bin at or below m_horizon has left the window.
    std::array<Bin, window> m_bins = emptyBins();
    int64_t m_horizon = noSecond;

    static std::array<Bin, window> emptyBins();
};

} // namespace glide
