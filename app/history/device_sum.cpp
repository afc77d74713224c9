#include "device_sum.h"

#include <algorithm>

namespace keyglide::history {

namespace {

bool zero(const glide::Stats& stats) {
    return stats.words == 0 && stats.chars == 0 && stats.keys == 0 && stats.ms == 0 && stats.back == 0 &&
           stats.forward == 0 && stats.mods == 0 && stats.shortcuts == 0 && stats.symbols == 0 &&
           std::all_of(stats.marks.begin(), stats.marks.end(), [](int64_t mark) { return mark == 0; });
}

} // namespace

void addStats(glide::Stats& into, const glide::Stats& stats, int64_t sign) {
    into.words += sign * stats.words;
    into.chars += sign * stats.chars;
    into.keys += sign * stats.keys;
    into.ms += sign * stats.ms;
    into.back += sign * stats.back;
    into.forward += sign * stats.forward;
    into.mods += sign * stats.mods;
    into.shortcuts += sign * stats.shortcuts;
    into.symbols += sign * stats.symbols;
    if (into.marks.size() < stats.marks.size()) into.marks.resize(stats.marks.size(), 0);
    for (size_t i = 0; i < stats.marks.size(); ++i) into.marks[i] += sign * stats.marks[i];
}

DeviceSum::DeviceSum() : m_sum(std::make_shared<Rows>()) {}

void DeviceSum::replace(const std::string& device, std::shared_ptr<const Rows> rows) {
    if (!rows) rows = std::make_shared<const Rows>();
    std::shared_ptr<const Rows>& old = m_devices[device];
    if (old == rows) return;
    apply(old ? *old : Rows(), *rows);
    old = std::move(rows);
    prune();
}

void DeviceSum::remove(const std::string& device) {
    const auto found = m_devices.find(device);
    if (found == m_devices.end()) return;
    const std::shared_ptr<const Rows> old = std::move(found->second);
    m_devices.erase(found);
    if (old) apply(*old, Rows());
    prune();
}

void DeviceSum::change(const std::string& key, const std::optional<glide::Stats>& before,
                       const std::optional<glide::Stats>& after) {
    if (before) add(key, *before, -1);
    if (after) add(key, *after, 1);
    ++m_revision;
}

void DeviceSum::settle() {
    prune();
}

std::shared_ptr<const Rows> DeviceSum::sum(const Rows& local) {
    apply(m_local, local);
    // Only the rows that differ are copied; in the common case that is the hour being typed.
    auto kept = m_local.begin();
    for (const auto& [key, stats] : local) {
        while (kept != m_local.end() && kept->first < key) kept = m_local.erase(kept);
        if (kept != m_local.end() && kept->first == key) {
            if (!(kept->second == stats)) kept->second = stats;
            ++kept;
        } else {
            m_local.emplace_hint(kept, key, stats);
        }
    }
    m_local.erase(kept, m_local.end());
    prune();
    return m_sum;
}

std::shared_ptr<const Rows> DeviceSum::sum(const Rows& local, const std::vector<std::string>& changed) {
    bool any = false;
    for (const std::string& key : changed) {
        const auto now = local.find(key);
        const auto before = m_local.find(key);
        const bool was = before != m_local.end();
        const bool is = now != local.end();
        if (was && is && before->second == now->second) continue;
        any = true;
        if (was) add(key, before->second, -1);
        if (is) add(key, now->second, 1);
        if (is && was)
            before->second = now->second;
        else if (is)
            m_local.emplace(key, now->second);
        else if (was)
            m_local.erase(before);
    }
    if (any) ++m_revision;
    prune();
    return m_sum;
}

void DeviceSum::apply(const Rows& before, const Rows& after) {
    auto b = before.begin();
    auto a = after.begin();
    bool changed = false;
    while (b != before.end() || a != after.end()) {
        if (a == after.end() || (b != before.end() && b->first < a->first)) {
            add(b->first, b->second, -1);
            ++b;
        } else if (b == before.end() || a->first < b->first) {
            add(a->first, a->second, 1);
            ++a;
        } else {
            if (!(a->second == b->second)) {
                add(b->first, b->second, -1);
                add(a->first, a->second, 1);
                changed = true;
            }
            ++a;
            ++b;
            continue;
        }
        changed = true;
    }
    if (changed) ++m_revision;
}

void DeviceSum::add(const std::string& key, const glide::Stats& stats, int64_t sign) {
    auto row = m_sum->find(key);
    if (row == m_sum->end()) row = m_sum->emplace(key, glide::Stats()).first;
    addStats(row->second, stats, sign);
    if (zero(row->second)) m_zeroed.push_back(key);
}

void DeviceSum::prune() {
    for (const std::string& key : m_zeroed) {
        auto row = m_sum->find(key);
        if (row == m_sum->end() || !zero(row->second) || held(key)) continue;
        // Someone reads the map (a report's days are a range of it): erasing could pull a row from
        // under its iterators, so they keep that map and the sum goes on in a copy.
        if (m_sum.use_count() > 1) {
            m_sum = std::make_shared<Rows>(*m_sum);
            row = m_sum->find(key);
        }
        m_sum->erase(row);
    }
    m_zeroed.clear();
}

// A row of zeros that a source still has stays in the sum, as it is in that source.
bool DeviceSum::held(const std::string& key) const {
    if (m_local.count(key)) return true;
    return std::any_of(m_devices.begin(), m_devices.end(),
                       [&](const auto& device) { return device.second && device.second->count(key) != 0; });
}

} // namespace keyglide::history
