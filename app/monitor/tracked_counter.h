#pragma once

#include "history/calendar.h"

#include <glide/counter.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keyglide {

// The monitor's Counter, together with a note of the rows its calls may have changed since the
// rows were last published, so that publishing costs the few rows typed into and not a copy of
// the whole history every second.
//
// A call changes at most the row of the bucket in force and the row a pending word belongs to;
// that word's row was the bucket of one of the presses since the word started, and a word ends
// with a close, a stop, or the idle rule five seconds after the last press.
class TrackedCounter {
public:
    const glide::Counter& counter() const { return m_counter; }
    const glide::Rows& rows() const { return m_counter.rows; }
    const std::string& bucket() const { return m_counter.bucket; }
    void setBucket(std::string key) { m_counter.bucket = std::move(key); }

    void press(const glide::Press& press, int64_t ms);
    void close();
    void tick(int64_t now);
    void stop(int64_t now, bool finish);
    std::optional<int64_t> live() const { return m_counter.live(); }
    glide::Stats total() const { return m_counter.total(); }

    // A whole new map of rows (merging, loading), in the same Counter. `stored`: these are the
    // rows the database holds, so there is nothing to save; otherwise the next save compares all.
    void setRows(glide::Rows rows, bool stored = false);
    // A fresh Counter with these rows.
    void reset(glide::Rows rows = {}, bool stored = false);
    // Drops the rows of the days before the last `days` in place, and notes their keys so that the
    // next publish removes just those. Returns how many went.
    size_t prune(int64_t days, history::Date now);

    // Brings `published` up to the rows: in place when nobody else holds it; when somebody does,
    // by the map published before it once that one is free again, and by a copy only when both are
    // held. True when its content changed. `published` must be what the last call left, or a map
    // of the rows given by the last setRows() or reset().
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

private:
    static void note(std::vector<std::string>& keys, const std::string& key);
    // Sets these rows of `to` to the counter's (removing those it no longer has).
    void copyRows(const std::vector<std::string>& keys, glide::Rows& to) const;
    void noteUnsaved(const std::vector<std::string>& keys);
    void endWord();

    glide::Counter m_counter;
    std::vector<std::string> m_touched;  // rows changed since the last publish
    std::vector<std::string> m_wordRows; // buckets of the presses since the last word ended
    std::vector<std::string> m_dropped;  // rows removed since the last publish
    std::optional<int64_t> m_lastPress;
    bool m_all = true; // the whole map may differ
    // The map published before the current one, kept for the next publish while a view holds the
    // current one; it differs from the current one at m_spareBehind.
    std::shared_ptr<glide::Rows> m_spare;
    const glide::Rows* m_spareOf = nullptr; // the published map m_spare is behind of
    std::vector<std::string> m_spareBehind;
    std::vector<std::string> m_unsaved; // rows changed or removed since the last takeUnsaved()
    bool m_unsavedAll = false;
};

} // namespace keyglide
