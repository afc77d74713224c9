#include "baseline.h"

#include <algorithm>

namespace history {

void Baseline::assign(const Rows& rows) {
    clear();
    for (const auto& [key, stats] : rows) append(key, stats);
}

void Baseline::clear() {
    m_keys.clear();
    m_values.clear();
    m_entries.clear();
}

bool Baseline::append(std::string_view key, const glide::Stats& stats) {
    if (!m_entries.empty() && !(this->key(m_entries.back()) < key)) return false;
    m_entries.push_back({m_keys.size(), key.size(), m_values.size(), stats.marks.size()});
    m_keys += key;
    m_values.insert(m_values.end(), {stats.words, stats.chars, stats.keys, stats.ms, stats.back,
                                     stats.forward, stats.mods, stats.shortcuts, stats.symbols});
    m_values.insert(m_values.end(), stats.marks.begin(), stats.marks.end());
    return true;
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
