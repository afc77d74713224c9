#pragma once

// The two sides of a load: the reading side copies the stored rows into chunks, the decoding side
// builds the map from them. History::load runs them on two threads, or one after the other.

#include "calendar.h"
#include "load_channel.h"

#include <glide/stats.h>

#include <functional>
#include <optional>
#include <string_view>

struct sqlite3;

namespace keyglide::history {

// The reading side: steps the read statement and copies each row's key and totals into chunks,
// handed over as they fill; `handOver` gives back an empty chunk, or false to stop. It checks what
// needs the statement (the columns' types and the version); the decoding side checks the rest.
// Throws History::Failure once the rows before the failure have been handed over.
void readRows(sqlite3* db, const std::function<bool(Chunk&)>& handOver);

// The decoding side: the rows of chunk after chunk, in the order read, into the map. Throws on the
// first row that fails validation.
class RowBuilder {
public:
    void add(const Chunk& chunk);
    Rows take() { return std::move(m_rows); }

private:
    void add(std::string_view key, std::string_view totals);
    std::optional<Rows::iterator> nearby(std::string_view key);

    Rows m_rows;
    Rows::iterator m_last = m_rows.end();
    glide::Stats m_stats;
};

} // namespace keyglide::history
