#include "tracked_counter.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace keyglide {

void TrackedCounter::note(std::vector<std::string>& keys, const std::string& key) {
    if (!keys.empty() && keys.back() == key) return;
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return;
    keys.push_back(key);
}

void TrackedCounter::endWord() {
    for (const std::string& key : m_wordRows) note(m_touched, key);
    m_wordRows.clear();
}

void TrackedCounter::press(const glide::Press& press, int64_t ms) {
    note(m_touched, m_counter.bucket);
    note(m_wordRows, m_counter.bucket);
    m_lastPress = ms;
    m_counter.press(press, ms);
}

void TrackedCounter::close() {
    note(m_touched, m_counter.bucket);
    m_counter.close();
    endWord();
}

void TrackedCounter::tick(int64_t now) {
    note(m_touched, m_counter.bucket);
    m_counter.tick(now);
    // Five seconds after the last press the idle rule has closed the word.
    if (m_lastPress && now - *m_lastPress >= 5000) {
        endWord();
        m_lastPress.reset();
    }
}

void TrackedCounter::stop(int64_t now, bool finish) {
    note(m_touched, m_counter.bucket);
    m_counter.stop(now, finish);
    endWord();
    m_lastPress.reset();
}

void TrackedCounter::setRows(glide::Rows rows, bool stored) {
    m_counter.rows = std::move(rows);
    m_all = true;
    if (stored) {
        m_unsaved.clear();
        m_unsavedAll = false;
    } else {
        m_unsavedAll = true;
    }
}

void TrackedCounter::reset(glide::Rows rows, bool stored) {
    m_counter = glide::Counter();
    m_touched.clear();
    m_wordRows.clear();
    m_dropped.clear();
    m_lastPress.reset();
    setRows(std::move(rows), stored);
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

size_t TrackedCounter::prune(int64_t days, history::Date now) {
    return history::pruneRetained(m_counter.rows, days, now, &m_dropped);
}

bool TrackedCounter::publish(std::shared_ptr<glide::Rows>& published) {
    if (m_all || !published) {
        bool changed = !published || *published != m_counter.rows;
        if (changed) published = std::make_shared<glide::Rows>(m_counter.rows);
        // Rows the counter changed since the new map came: a few keys, saved whether or not they
        // differ from what is stored.
        for (auto* keys : {&m_touched, &m_dropped, &m_wordRows})
            m_unsaved.insert(m_unsaved.end(), keys->begin(), keys->end());
        m_all = false;
        m_touched.clear();
        m_dropped.clear();
        return changed;
    }
    bool changed = false;
    // Before the first change: makes the published map ours to change in place.
    auto own = [&] {
        if (changed) return;
        changed = true;
        if (published.use_count() == 1) {
            // The last other holder is gone; see everything it did before letting go.
            std::atomic_thread_fence(std::memory_order_acquire);
        } else {
            // Someone keeps the old snapshot: leave it to them.
            published = std::make_shared<glide::Rows>(*published);
        }
    };
    auto update = [&](const std::string& key) {
        auto source = m_counter.rows.find(key);
        auto target = published->find(key);
        if (source == m_counter.rows.end()) {
            // A dropped row, or one touched before it was dropped.
            if (target == published->end()) return;
            m_unsaved.push_back(key);
            own();
            published->erase(key);
            return;
        }
        if (target != published->end() && target->second == source->second) return;
        m_unsaved.push_back(key);
        if (!changed) {
            own();
            target = published->find(key);
        }
        if (target == published->end())
            published->emplace(key, source->second);
        else
            target->second = source->second;
    };
    for (const std::string& key : m_dropped) update(key);
    for (const std::string& key : m_touched) update(key);
    for (const std::string& key : m_wordRows) update(key);
    m_touched.clear();
    m_dropped.clear();
    return changed;
}

} // namespace keyglide
