#include "statement.h"

namespace keyglide::history {

History::Failure databaseFailure(const std::string& what, sqlite3* db) {
    return History::Failure(what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

History::Failure invalidRow(const std::string& why) {
    return History::Failure("A stored row of the history database is not valid: " + why);
}

Statement::Statement(sqlite3* db, const char* sql) : m_db(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
        throw databaseFailure("Cannot prepare a statement of the history database", db);
}

Statement::~Statement() {
    sqlite3_finalize(m_statement);
}

void Statement::bindText(int index, std::string_view text) {
    if (sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) !=
        SQLITE_OK)
        throw databaseFailure("Cannot save the history", m_db);
}

void Statement::run() {
    const int rc = sqlite3_step(m_statement);
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    if (rc != SQLITE_DONE) throw databaseFailure("Cannot save the history", m_db);
}

void execute(sqlite3* db, const char* sql, const char* what) {
    if (!db) throw History::Failure(std::string(what) + ": the history database is not open");
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw databaseFailure(what, db);
}

std::string_view textColumn(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return {text, static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

} // namespace keyglide::history
