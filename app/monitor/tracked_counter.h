#pragma once

#include "history/calendar.h"

#include <glide/counter.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keyglide {

// The monitor's Counter over the published rows, kept so that the history exists once in memory
// and publishing costs the few rows typed into, not a copy of the history every second.
//
// The Counter's own rows hold only what it counted since the last publish(): it adds to its rows
// and never reads them, so the counts of a row it makes from nothing are exactly what publish()
// adds to the published row of that key. The published map is every row.
class TrackedCounter {
public:
    // The counts since the last publish(), keyed by bucket.
    const glide::Rows& pending() const { return m_counter.rows; }
    const std::string& bucket() const { return m_counter.bucket; }
    void setBucket(std::string key) { m_counter.bucket = std::move(key); }

    void press(const glide::Press& press, int64_t ms) { m_counter.press(press, ms); }
    void close() { m_counter.close(); }
    void tick(int64_t now) { m_counter.tick(now); }
    void stop(int64_t now, bool finish) { m_counter.stop(now, finish); }
    std::optional<int64_t> live() const { return m_counter.live(); }
    // The sum of the counts since the last publish().
    glide::Stats pendingTotal() const { return m_counter.total(); }
    // `published` with the counts since the last publish() added: what the next one will make it.
    glide::Rows rowsOver(const glide::Rows& published) const;

    // The published map was replaced by a whole new one (loaded, merged, erased). `stored`: it is
    // what the database holds, so nothing is left to save; otherwise the next save compares all.
    // Counts since the last publish() stay and go onto the new map.
    void replaced(bool stored);
    // A fresh Counter: the word being typed, the live window and the counts since the last
    // publish() are gone.
    void reset();
    // Notes the rows of `published` before the last `days` days, which the next publish() removes,
    // and drops the counts since the last publish() into those days. Returns how many rows go.
    size_t prune(const glide::Rows& published, int64_t days, history::Date now);
    // Notes the rows of `published` whose key `gone` names, which the next publish() removes, and
    // drops the counts since the last publish() into such rows. Returns how many rows go.
    size_t drop(const glide::Rows& published, const std::function<bool(std::string_view key)>& gone);

    // Adds the counts since the last call to `published` and removes the pruned rows: in place
    // when nobody else holds it; when somebody does, in the map published before it once that one
    // is free again, and in a copy only when both are held. True when its content changed.
    // `published` must be what the last call left (or a new map, announced by replaced()).
    // `heldElsewhere` says that a thread of its own may still read a map published before (the
    // caller learns it through an acquire load); neither of them is changed in place then.
    bool publish(std::shared_ptr<glide::Rows>& published, bool heldElsewhere = false);

    // What changed since the last takeUnsaved(), as far as publish() has seen it: the keys of the
    // rows changed or removed (sorted, each once), or `all` when the whole map may differ.
    struct Unsaved {
        bool all = false;
        std::vector<std::string> keys;
        bool empty() const { return !all && keys.empty(); }
    };
    Unsaved takeUnsaved();
    // After a failed save: the next one compares every row.
    void unsaveAll() { m_unsavedAll = true; }
    // The same account, kept apart for the sum of the combined computers: what changed since the
    // last takeChanged().
    Unsaved takeChanged();

private:
    // Applies the pending counts and the pruned keys to `to`.
    void apply(glide::Rows& to) const;
    // Sets the rows of `keys` in `to` to those of `from` (removing those `from` lacks).
    static void copyRows(const std::vector<std::string>& keys, const glide::Rows& from, glide::Rows& to);
    void noteUnsaved(const std::vector<std::string>& keys);

    glide::Counter m_counter;
    std::vector<std::string> m_dropped; // rows pruned since the last publish
    // The map published before the current one, kept for the next publish while a view holds the
    // current one; it differs from the current one at m_spareBehind.
    std::shared_ptr<glide::Rows> m_spare;
    const glide::Rows* m_spareOf = nullptr; // the published map m_spare is behind of
    std::vector<std::string> m_spareBehind;
    std::vector<std::string> m_unsaved; // rows changed or removed since the last takeUnsaved()
    bool m_unsavedAll = false;
    std::vector<std::string> m_changed; // rows changed or removed since the last takeChanged()
    bool m_changedAll = true;
};

} // namespace keyglide
