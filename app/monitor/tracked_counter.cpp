#include "tracked_counter.h"

#include <algorithm>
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

void TrackedCounter::noteUnsaved(const std::vector<std::string>& keys) {
    // A whole comparison is due anyway (after a failed save no save runs until a retry).
    if (m_unsavedAll) return;
    m_unsaved.insert(m_unsaved.end(), keys.begin(), keys.end());
    // The same few rows change second after second until the next save.
    if (m_unsaved.size() > 4096) {
        std::sort(m_unsaved.begin(), m_unsaved.end());
        m_unsaved.erase(std::unique(m_unsaved.begin(), m_unsaved.end()), m_unsaved.end());
    }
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

bool TrackedCounter::publish(std::shared_ptr<glide::Rows>& published, bool heldElsewhere) {
    if (m_all || !published) {
        m_spare.reset();
        m_spareBehind.clear();
        bool changed = !published || *published != m_counter.rows;
        if (changed) published = std::make_shared<glide::Rows>(m_counter.rows);
        // Rows the counter changed since the new map came: a few keys, saved whether or not they
        // differ from what is stored.
        for (auto* keys : {&m_touched, &m_dropped, &m_wordRows}) noteUnsaved(*keys);
        m_all = false;
        m_touched.clear();
        m_dropped.clear();
        return changed;
    }
    // The rows whose published copy differs from the counter's.
    std::vector<std::string> differ;
    auto check = [&](const std::string& key) {
        const auto source = m_counter.rows.find(key);
        const auto target = published->find(key);
        const bool same = source == m_counter.rows.end()
                              ? target == published->end()
                              : target != published->end() && target->second == source->second;
        if (!same && std::find(differ.begin(), differ.end(), key) == differ.end()) differ.push_back(key);
    };
    for (const std::string& key : m_dropped) check(key);
    for (const std::string& key : m_touched) check(key);
    for (const std::string& key : m_wordRows) check(key);
    m_touched.clear();
    m_dropped.clear();
    if (differ.empty()) return false;
    noteUnsaved(differ);

    if (!heldElsewhere && published.use_count() == 1) {
        // Nobody else holds it: changed in place.
        copyRows(differ, *published);
        // No view holds the rows now: the older map would only cost memory.
        m_spare.reset();
        m_spareBehind.clear();
        return true;
    }
    // A view keeps the published map. The map published before it, once nobody holds that
    // either, is brought up to date at the rows it lacks and published instead, so that a held
    // snapshot costs the changed rows and not a copy of the history.
    std::shared_ptr<glide::Rows> next;
    if (!heldElsewhere && m_spare && m_spare.use_count() == 1 && m_spareOf == published.get()) {
        next = std::move(m_spare);
        copyRows(m_spareBehind, *next);
    } else {
        next = std::make_shared<glide::Rows>(*published);
    }
    copyRows(differ, *next);
    m_spare = std::exchange(published, std::move(next));
    m_spareOf = published.get();
    m_spareBehind = std::move(differ);
    return true;
}

void TrackedCounter::copyRows(const std::vector<std::string>& keys, glide::Rows& to) const {
    for (const std::string& key : keys) {
        const auto source = m_counter.rows.find(key);
        if (source == m_counter.rows.end())
            to.erase(key);
        else
            to.insert_or_assign(key, source->second);
    }
}

} // namespace keyglide
