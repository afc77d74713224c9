#include "baseline.h"

#include <algorithm>
#include <tuple>

namespace history {

void Baseline::assign(const Rows& rows) {
    clear();
    for (const auto& [key, stats] : rows) add(key, stats);
}

void Baseline::clear() {
    m_keys.clear();
    m_values.clear();
    m_entries.clear();
}

void Baseline::add(std::string_view key, const glide::Stats& stats) {
    m_entries.push_back({m_keys.size(), key.size(), m_values.size(), stats.marks.size()});
    m_keys += key;
    m_values.insert(m_values.end(), {stats.words, stats.chars, stats.keys, stats.ms, stats.back,
                                     stats.forward, stats.mods, stats.shortcuts, stats.symbols});
    m_values.insert(m_values.end(), stats.marks.begin(), stats.marks.end());
}

void Baseline::sort() {
    const auto before = [this](const Entry& a, const Entry& b) { return key(a) < key(b); };
    const auto notBefore = [&](const Entry& a, const Entry& b) { return !before(a, b); };
    if (std::adjacent_find(m_entries.begin(), m_entries.end(), notBefore) == m_entries.end()) return;
    // Only the small entries move; keys and numbers stay where they were read.
    std::stable_sort(m_entries.begin(), m_entries.end(), before);
    // Of a run of equal keys the last one read stays.
    auto kept = m_entries.begin();
    for (auto at = m_entries.begin(); at != m_entries.end(); ++at)
        if (at + 1 == m_entries.end() || before(*at, *(at + 1))) *kept++ = *at;
    m_entries.erase(kept, m_entries.end());
}

Rows Baseline::rows() const {
    Rows out;
    for (const Entry& entry : m_entries) {
        // The key and the stats are made in the map's node: no temporaries to copy or move.
        const auto row = out.emplace_hint(out.end(), std::piecewise_construct,
                                          std::forward_as_tuple(key(entry)), std::forward_as_tuple());
        glide::Stats& stats = row->second;
        const int64_t* v = m_values.data() + entry.valuesAt;
        stats.words = v[0];
        stats.chars = v[1];
        stats.keys = v[2];
        stats.ms = v[3];
        stats.back = v[4];
        stats.forward = v[5];
        stats.mods = v[6];
        stats.shortcuts = v[7];
        stats.symbols = v[8];
        stats.marks.assign(v + counters, v + counters + entry.marks);
    }
    return out;
}

bool Baseline::same(const Entry& entry, const glide::Stats& stats) const {
    const int64_t* v = m_values.data() + entry.valuesAt;
    return v[0] == stats.words && v[1] == stats.chars && v[2] == stats.keys && v[3] == stats.ms &&
           v[4] == stats.back && v[5] == stats.forward && v[6] == stats.mods && v[7] == stats.shortcuts &&
           v[8] == stats.symbols && entry.marks == stats.marks.size() &&
           std::equal(stats.marks.begin(), stats.marks.end(), v + counters);
}

Baseline::Difference Baseline::difference(const Rows& rows) const {
    // Both sides are in key order: one walk finds the keys gone and the rows new or changed.
    Difference out;
    auto before = m_entries.begin();
    auto now = rows.begin();
    while (before != m_entries.end() || now != rows.end()) {
        if (now == rows.end() || (before != m_entries.end() && key(*before) < std::string_view(now->first))) {
            out.gone.push_back(key(*before));
            ++before;
        } else if (before == m_entries.end() || std::string_view(now->first) < key(*before)) {
            out.changed.push_back(&*now);
            ++now;
        } else {
            if (!same(*before, now->second)) out.changed.push_back(&*now);
            ++before;
            ++now;
        }
    }
    return out;
}

} // namespace history
