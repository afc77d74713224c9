#pragma once

// The history's few SQLite calls, each failing as a History::Failure.

#include "history.h"

#include <sqlite3.h>
#include <string>
#include <string_view>

namespace keyglide::history {

constexpr const char* createTable =
    "CREATE TABLE IF NOT EXISTS hours (bucket TEXT PRIMARY KEY, version INTEGER, totals TEXT)";
constexpr const char* selectRows = "SELECT bucket,version,totals FROM hours";
constexpr const char* deleteRow = "DELETE FROM hours WHERE bucket=?";
constexpr const char* writeRow = "INSERT OR REPLACE INTO hours VALUES (?,1,?)";

// `what`, followed by SQLite's word on the connection's last failure.
History::Failure databaseFailure(const std::string& what, sqlite3* db);
History::Failure invalidRow(const std::string& why);

// One prepared statement, finalized however the scope is left.
class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    operator sqlite3_stmt*() const { return m_statement; }

    // The text stays the caller's: it must outlive the next run().
    void bindText(int index, std::string_view text);
    // Runs a statement that returns no rows and makes it ready for the next use.
    void run();

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// A statement without rows or parameters; `what` heads the failure.
void execute(sqlite3* db, const char* sql, const char* what);

// A text column of the current row, valid until the statement steps on.
std::string_view textColumn(sqlite3_stmt* statement, int column);

} // namespace keyglide::history
