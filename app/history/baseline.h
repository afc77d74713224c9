#pragma once

#include "calendar.h"

#include <string>
#include <string_view>
#include <vector>

namespace history {

// The rows as the database holds them after the last load or save, the baseline a save is compared
// with. Kept flat (one buffer of keys, one of numbers): building it costs a fraction of copying the
// map, which a load of tens of thousands of rows would otherwise pay.
class Baseline {
public:
    // Keys point into the baseline and stay valid until the next assign.
    struct Difference {
        std::vector<std::string_view> gone;
        std::vector<const Rows::value_type*> changed; // new, or with other counters
        bool empty() const { return gone.empty() && changed.empty(); }
    };

    void assign(const Rows& rows);
    void clear();
    // Builds the baseline row by row in any order; sort() then puts it in key order, the later of
    // two rows with one key replacing the earlier (as a map's insert_or_assign would).
    void add(std::string_view key, const glide::Stats& stats);
    void sort();
    // The rows of a sorted baseline. Built in key order, so every row goes in at the map's end
    // with no search for its place.
    Rows rows() const;
    Difference difference(const Rows& rows) const;
    size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        size_t keyAt, keyLength, valuesAt, marks;
    };
    static constexpr size_t counters = 9;

    std::string_view key(const Entry& entry) const { return {m_keys.data() + entry.keyAt, entry.keyLength}; }
    bool same(const Entry& entry, const glide::Stats& stats) const;

    std::string m_keys;
    std::vector<int64_t> m_values; // per row: the nine counters, then its marks
    std::vector<Entry> m_entries;  // in key order
};

} // namespace history
