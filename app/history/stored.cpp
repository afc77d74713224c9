// Reading the stored rows as they are, for the page that shows them and for export: a range of
// days, or the days there are.

#include "history.h"

#include "statement.h"
#include "totals.h"

#include <glide/errors.h>

namespace keyglide::history {

namespace {

constexpr const char* selectDays = "SELECT bucket,version,totals FROM hours WHERE bucket>=? AND bucket<?";
constexpr const char* selectDayKeys = "SELECT DISTINCT substr(bucket,1,10) FROM hours ORDER BY 1";

} // namespace

Rows History::stored(std::string_view firstDay, std::string_view lastDay) {
    const std::string from(firstDay);
    // Every key of the last day begins with it and "|"; "}" is the character after "|".
    const std::string to = std::string(lastDay) + "}";
    return m_queue.sync([this, &from, &to] {
        Rows rows;
        if (!m_db || from >= to) return rows;
        Statement select(m_db.get(), selectDays);
        select.bindText(1, from);
        select.bindText(2, to);
        for (;;) {
            const int rc = sqlite3_step(select);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw databaseFailure("Cannot read the history", m_db.get());
            if (sqlite3_column_type(select, 0) != SQLITE_TEXT ||
                sqlite3_column_type(select, 1) != SQLITE_INTEGER || sqlite3_column_int64(select, 1) != 1 ||
                sqlite3_column_type(select, 2) != SQLITE_TEXT)
                continue;
            std::string key(textColumn(select, 0));
            if (!BucketKey::hasFiveParts(key)) continue;
            try {
                glide::Stats totals = decodeTotals(textColumn(select, 2));
                if (totals.marks.size() != 9) continue;
                rows.insert_or_assign(std::move(key), std::move(totals));
            } catch (const glide::DecodingError&) {
                continue;
            }
        }
        return rows;
    });
}

std::vector<std::string> History::storedDays() {
    return m_queue.sync([this] {
        std::vector<std::string> days;
        if (!m_db) return days;
        Statement select(m_db.get(), selectDayKeys);
        for (;;) {
            const int rc = sqlite3_step(select);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw databaseFailure("Cannot read the history", m_db.get());
            if (sqlite3_column_type(select, 0) == SQLITE_TEXT) days.emplace_back(textColumn(select, 0));
        }
        return days;
    });
}

} // namespace keyglide::history
