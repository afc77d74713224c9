#include "tracked_counter.h"

#include <algorithm>
#include <utility>

namespace keyglide {

glide::Rows TrackedCounter::rowsOver(const glide::Rows& published) const {
    glide::Rows rows(published);
    apply(rows);
    return rows;
}

void TrackedCounter::replaced(bool stored) {
    m_dropped.clear();
    m_spare.reset();
    m_spareOf = nullptr;
    m_spareBehind.clear();
    m_unsaved.clear();
    m_unsavedAll = !stored;
    m_changed.clear();
    m_changedAll = true;
}

void TrackedCounter::reset() {
    m_counter = glide::Counter();
    m_dropped.clear();
}

size_t TrackedCounter::prune(const glide::Rows& published, int64_t days, history::Date now) {
    history::pruneRetained(m_counter.rows, days, now);
    std::vector<std::string> expired = history::expiredKeys(published, days, now);
    const size_t count = expired.size();
    m_dropped.insert(m_dropped.end(), std::make_move_iterator(expired.begin()),
                     std::make_move_iterator(expired.end()));
    return count;
}

size_t TrackedCounter::drop(const glide::Rows& published, const std::function<bool(std::string_view)>& gone) {
    std::erase_if(m_counter.rows, [&](const auto& row) { return gone(row.first); });
    size_t count = 0;
    for (const auto& row : published)
        if (gone(row.first)) {
            m_dropped.push_back(row.first);
            ++count;
        }
    return count;
}

void TrackedCounter::apply(glide::Rows& to) const {
    for (const std::string& key : m_dropped) to.erase(key);
    for (const auto& [key, counts] : m_counter.rows) to[key] += counts;
}

namespace {

void sortOut(std::vector<std::string>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

} // namespace

void TrackedCounter::noteUnsaved(const std::vector<std::string>& keys) {
    if (!m_changedAll) {
        m_changed.insert(m_changed.end(), keys.begin(), keys.end());
        if (m_changed.size() > 4096) sortOut(m_changed);
        // Nobody took them for long: the whole map is compared when somebody does.
        if (m_changed.size() > 4096) {
            m_changed.clear();
            m_changedAll = true;
        }
    }
    // A whole comparison is due anyway (after a failed save no save runs until a retry).
    if (m_unsavedAll) return;
    m_unsaved.insert(m_unsaved.end(), keys.begin(), keys.end());
    // The same few rows change second after second until the next save.
    if (m_unsaved.size() > 4096) {
        std::sort(m_unsaved.begin(), m_unsaved.end());
        m_unsaved.erase(std::unique(m_unsaved.begin(), m_unsaved.end()), m_unsaved.end());
    }
}

TrackedCounter::Unsaved TrackedCounter::takeChanged() {
    Unsaved out;
    out.all = std::exchange(m_changedAll, false);
    out.keys = std::move(m_changed);
    m_changed.clear();
    if (out.all)
        out.keys.clear();
    else
        sortOut(out.keys);
    return out;
}

TrackedCounter::Unsaved TrackedCounter::takeUnsaved() {
    Unsaved out;
    out.all = std::exchange(m_unsavedAll, false);
    if (out.all) {
        m_unsaved.clear();
        return out;
    }
    out.keys = std::move(m_unsaved);
    m_unsaved.clear();
    std::sort(out.keys.begin(), out.keys.end());
    out.keys.erase(std::unique(out.keys.begin(), out.keys.end()), out.keys.end());
    return out;
}

bool TrackedCounter::publish(std::shared_ptr<glide::Rows>& published, bool heldElsewhere) {
    if (!published) published = std::make_shared<glide::Rows>();
    // The rows whose content changes: those pruned that are there, and those counted into,
    // unless nothing was counted into a row that exists (a tick with no active time).
    std::vector<std::string> changed;
    for (const std::string& key : m_dropped)
        if (published->count(key)) changed.push_back(key);
    static const glide::Stats zero;
    for (const auto& [key, counts] : m_counter.rows)
        if (!(counts == zero) || !published->count(key)) changed.push_back(key);
    if (changed.empty()) {
        m_counter.rows.clear();
        m_dropped.clear();
        return false;
    }
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    noteUnsaved(changed);

    if (!heldElsewhere && published.use_count() == 1) {
        // Nobody else holds it: changed in place.
        apply(*published);
        // No view holds the rows now: the older map would only cost memory.
        m_spare.reset();
        m_spareOf = nullptr;
        m_spareBehind.clear();
    } else {
        // A view keeps the published map. The map published before it, once nobody holds that
        // either, is brought up to date at the rows it lacks and published instead, so that a
        // held snapshot costs the changed rows and not a copy of the history.
        std::shared_ptr<glide::Rows> next;
        if (!heldElsewhere && m_spare && m_spare.use_count() == 1 && m_spareOf == published.get()) {
            next = std::move(m_spare);
            copyRows(m_spareBehind, *published, *next);
        } else {
            next = std::make_shared<glide::Rows>(*published);
        }
        apply(*next);
        m_spare = std::exchange(published, std::move(next));
        m_spareOf = published.get();
        m_spareBehind = std::move(changed);
    }
    m_counter.rows.clear();
    m_dropped.clear();
    return true;
}

void TrackedCounter::copyRows(const std::vector<std::string>& keys, const glide::Rows& from,
                              glide::Rows& to) {
    for (const std::string& key : keys) {
        const auto source = from.find(key);
        if (source == from.end())
            to.erase(key);
        else
            to.insert_or_assign(key, source->second);
    }
}

} // namespace keyglide
