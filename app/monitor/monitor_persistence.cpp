// The monitor's history: loading it, publishing the counted rows into it, and saving what changed
// on the history's queue.

#include "monitor.h"

#include "history/calendar.h"
#include "history/history.h"

#include <algorithm>

namespace keyglide {
namespace {

constexpr int64_t flushInterval = 15000;

} // namespace

void Monitor::load() {
    if (!m_history) return;
    try {
        glide::Rows loaded = m_history->load();
        m_loaded = true;
        // The user erased everything while the database could not be read: erase it now.
        bool stored = !m_wipePending;
        if (m_wipePending) loaded.clear();
        m_wipePending = false;
        const auto hasApp = [](const auto& row) { return !history::BucketKey::appOf(row.first).empty(); };
        if (!m_state.breakdown && std::any_of(loaded.begin(), loaded.end(), hasApp)) {
            loaded = history::withoutApps(loaded);
            stored = false;
        }
        replaceHistory(std::move(loaded), stored);
        applyRetention();
    } catch (...) {
        // Whatever went wrong, the rows stay empty and nothing is saved over the database.
        assign(m_state.failed, true);
    }
}

void Monitor::replaceHistory(glide::Rows rows, bool stored) {
    // A new map, never the one in place: views and save jobs may hold the old one.
    if (!m_rows || *m_rows != rows) {
        m_rows = std::make_shared<glide::Rows>(std::move(rows));
        ++m_rowsRevision;
    }
    m_counter.replaced(stored);
    // During the setup test the counter holds the test's counts, which are not published.
    if (m_state.testing)
        notify();
    else
        publishRows();
}

void Monitor::publishRows(bool always) {
    // Reads 0 only after every save job let go of its snapshot: what they read happened before.
    const bool saving = m_snapshotsOnQueue.load(std::memory_order_acquire) != 0;
    const bool changed = m_counter.publish(m_rows, saving);
    if (changed) ++m_rowsRevision;
    if (changed || always) notify();
}

void Monitor::applyRetention() {
    const history::Date now(m_platform.clock->now());
    if (m_state.testing) {
        replaceHistory(history::retained(*m_rows, m_state.retention, now));
    } else {
        // Only the oldest rows go, from the published rows at once.
        m_counter.prune(*m_rows, m_state.retention, now);
        publishRows();
    }
    flush();
}

void Monitor::flush() {
    if (!m_loaded || m_state.testing || m_preview || m_state.failed || !m_history) return;
    // A save is no assignment: the views hear of it only when it brought new counts.
    publishRows(false);
    m_nextFlush = m_platform.clock->uptimeMs() + flushInterval;
    // Only what changed since the last save goes to the queue; when nothing did, nothing goes.
    TrackedCounter::Unsaved unsaved = m_counter.takeUnsaved();
    if (unsaved.empty()) return;
    // The monitor outlives its queue's jobs.
    auto failed = [this](std::exception_ptr) {
        QMetaObject::invokeMethod(this, &Monitor::fail, Qt::QueuedConnection);
    };
    history::History* store = m_history.get();
    if (unsaved.all) {
        // A new map (merged, erased): the save compares all of it with the database. The queue
        // copies the published snapshot, so that the main thread never copies the whole history.
        m_snapshotsOnQueue.fetch_add(1, std::memory_order_relaxed);
        store->queue().async(
            [this, store, failed, snapshot = std::shared_ptr<const glide::Rows>(m_rows)]() mutable {
                const glide::Rows rows(*snapshot);
                snapshot.reset();
                // The monitor may change it in place again once none is left.
                m_snapshotsOnQueue.fetch_sub(1, std::memory_order_release);
                try {
                    store->save(rows);
                } catch (...) {
                    failed(std::current_exception());
                }
            });
        return;
    }
    history::History::Changes changes;
    const glide::Rows& rows = *m_rows;
    for (std::string& key : unsaved.keys) {
        const auto row = rows.find(key);
        if (row == rows.end())
            changes.gone.push_back(std::move(key));
        else
            changes.written.emplace_hint(changes.written.end(), std::move(key), row->second);
    }
    store->saveChangesAsync(std::move(changes), failed);
}

void Monitor::fail() {
    assign(m_state.failed, true);
    // What the failed save carried is not stored: the next save compares every row.
    m_counter.unsaveAll();
    detach();
    assign(m_state.status, QStringLiteral("error"));
}

} // namespace keyglide
