#include "load.h"

#include "statement.h"
#include "totals.h"

#include <iterator>
#include <tuple>
#include <utility>

namespace keyglide::history {

void readRows(sqlite3* db, const std::function<bool(Chunk&)>& handOver) {
    Statement select(db, selectRows);
    Chunk chunk = Chunk::reserved();
    std::optional<History::Failure> error;
    for (;;) {
        const int rc = sqlite3_step(select);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            error = databaseFailure("Cannot read the history database", db);
            break;
        }
        if (sqlite3_column_type(select, 1) != SQLITE_INTEGER || sqlite3_column_int64(select, 1) != 1) {
            error = invalidRow("its version is not 1");
            break;
        }
        if (sqlite3_column_type(select, 0) != SQLITE_TEXT) {
            error = invalidRow("its key is not text");
            break;
        }
        if (sqlite3_column_type(select, 2) != SQLITE_TEXT) {
            error = invalidRow("its totals are not text");
            break;
        }
        chunk.add(textColumn(select, 0), textColumn(select, 2));
        if (chunk.full() && !handOver(chunk)) return;
    }
    // The rows before a bad one are decoded first: a fault among them is the one the load reports,
    // as when each row is decoded as soon as it is read.
    if (!chunk.empty() && !handOver(chunk)) return;
    if (error) throw *error;
}

void RowBuilder::add(const Chunk& chunk) {
    size_t from = 0;
    for (size_t i = 0; i < chunk.ends.size(); i += 2) {
        const std::string_view key(chunk.text.data() + from, chunk.ends[i] - from);
        const std::string_view totals(chunk.text.data() + chunk.ends[i], chunk.ends[i + 1] - chunk.ends[i]);
        from = chunk.ends[i + 1];
        add(key, totals);
    }
}

void RowBuilder::add(std::string_view key, std::string_view totals) {
    decodeTotals(totals, m_stats);
    if (!BucketKey::hasFiveParts(key)) throw invalidRow("its key does not have five parts");
    if (m_stats.marks.size() != 9) throw invalidRow("its totals do not have nine punctuation counts");

    // The key and the totals go into the row's node: one allocation a row (two for a key longer
    // than a RowKey keeps in place).
    if (const auto at = nearby(key)) {
        m_last = m_rows.emplace_hint(*at, std::piecewise_construct, std::forward_as_tuple(key),
                                     std::forward_as_tuple(std::move(m_stats)));
    } else {
        // Elsewhere, or a key read twice (in a table made without its primary key): the row
        // read later wins.
        auto [row, added] = m_rows.try_emplace(glide::RowKey(key), std::move(m_stats));
        if (!added) row->second = std::move(m_stats);
        m_last = row;
    }
}

// The row before which a new row of `key` goes, when that is near the row added last. Rows come
// in the table's order, which is roughly the order they were last written in: hour after hour, the
// hours of a day sorting as text ("10" before "2"), the applications of an hour in the order they
// were last typed in. Most rows then go at the map's end or a few rows from the row before, found
// there without a search from the root. None for a key that is there already, or far from the row
// before.
std::optional<Rows::iterator> RowBuilder::nearby(std::string_view key) {
    if (m_rows.empty()) return m_rows.end();
    constexpr int steps = 16;
    const int order = key.compare(m_last->first);
    if (order == 0) return std::nullopt;
    if (order > 0) {
        // Forward, to the first row after `key`.
        auto at = std::next(m_last);
        for (int step = 0; step < steps; ++step, ++at) {
            if (at == m_rows.end()) return at;
            const int here = key.compare(at->first);
            if (here < 0) return at;
            if (here == 0) return std::nullopt;
        }
        // A new day's first hour after the later hours of the day before ("3" to "9").
        if (std::string_view(m_rows.rbegin()->first) < key) return m_rows.end();
        return std::nullopt;
    }
    // Backward, to the first row before `key`; the row after it is the one.
    auto at = m_last;
    for (int step = 0; step < steps; ++step) {
        if (at == m_rows.begin()) return at;
        const auto before = std::prev(at);
        const int there = key.compare(before->first);
        if (there > 0) return at;
        if (there == 0) return std::nullopt;
        at = before;
    }
    return std::nullopt;
}

} // namespace keyglide::history
