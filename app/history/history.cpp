#include "history.h"

#include "totals.h"
#include "xdg_dirs.h"

#include <glide/errors.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keyglide::history {

namespace fs = std::filesystem;

namespace {

constexpr const char* createTable =
    "CREATE TABLE IF NOT EXISTS hours (bucket TEXT PRIMARY KEY, version INTEGER, totals TEXT)";
constexpr const char* selectRows = "SELECT bucket,version,totals FROM hours";
constexpr const char* deleteRow = "DELETE FROM hours WHERE bucket=?";
constexpr const char* writeRow = "INSERT OR REPLACE INTO hours VALUES (?,1,?)";

History::Failure failure(const std::string& what, sqlite3* db) {
    return History::Failure(what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

History::Failure invalidRow(const std::string& why) {
    return History::Failure("A stored row of the history database is not valid: " + why);
}

// One prepared statement, finalized however the scope is left.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw failure("Cannot prepare a statement of the history database", db);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    operator sqlite3_stmt*() const { return m_statement; }

    void bindText(int index, std::string_view text) {
        if (sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_STATIC) != SQLITE_OK)
            throw failure("Cannot save the history", m_db);
    }

    // Runs a statement that returns no rows and makes it ready for the next use.
    void run() {
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        if (rc != SQLITE_DONE) throw failure("Cannot save the history", m_db);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

void execute(sqlite3* db, const char* sql, const char* what) {
    if (!db) throw History::Failure(std::string(what) + ": the history database is not open");
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw failure(what, db);
}

std::string_view textColumn(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return {text, static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

fs::filesystem_error folderError(const fs::path& path, int error) {
    return fs::filesystem_error("Cannot create the history folder", path,
                                std::error_code(error, std::generic_category()));
}

// Creates the folder and any missing parent, each readable by its user only.
void makeFolder(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        std::error_code error;
        const auto status = fs::status(at, error);
        if (status.type() != fs::file_type::not_found) {
            if (error) throw fs::filesystem_error("Cannot create the history folder", at, error);
            break;
        }
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (::mkdir(at->c_str(), 0700) == 0)
            ::chmod(at->c_str(), 0700); // exactly, whatever the umask
        else if (errno != EEXIST)
            throw folderError(*at, errno);
    }
    if (!fs::is_directory(folder)) throw folderError(folder, ENOTDIR);
}

// The folder or the database as found at its path, taken only when it is its user's own: not a
// symbolic link (to someone else's folder, say), owned by us, and shut to everyone else (the bits
// of the group and others are cleared; the owner's are the user's choice).
void ensureOwn(int fd, const fs::path& path, const char* what, bool folder) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        throw History::Failure(
            std::string("Cannot open ") + what + " " + path.string() + ": " + std::strerror(error), error);
    }
    if (folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        throw History::Failure(std::string("Cannot open ") + what + " " + path.string() + ": not a " +
                               (folder ? "folder" : "file"));
    if (info.st_uid != ::geteuid())
        throw History::Failure(std::string("Cannot open ") + what + " " + path.string() +
                               ": it belongs to another user");
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & (folder ? 0700 : 0600)) != 0) {
        const int error = errno;
        throw History::Failure(std::string("Cannot make ") + what + " " + path.string() +
                                   " private: " + std::strerror(error),
                               error);
    }
}

int openNoFollow(const fs::path& path, int flags, const char* what) {
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    const int error = errno;
    if (error == ELOOP)
        throw History::Failure(
            std::string("Cannot open ") + what + " " + path.string() + ": it is a symbolic link", error);
    throw History::Failure(
        std::string("Cannot open ") + what + " " + path.string() + ": " + std::strerror(error), error);
}

void ensureOwnFolder(const fs::path& folder) {
    const int fd = openNoFollow(folder, O_RDONLY | O_DIRECTORY, "the history folder");
    try {
        ensureOwn(fd, folder, "the history folder", true);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

// SQLite would create the file readable by everyone; create it first, for its user only.
void createPrivately(const fs::path& file) {
    const int fd = openNoFollow(file, O_RDONLY | O_CREAT, "the history database");
    try {
        ensureOwn(fd, file, "the history database", false);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

int traceStatement(unsigned type, void* context, void*, void* sql) {
    if (type == SQLITE_TRACE_STMT) {
        const auto& observer = *static_cast<std::function<void(std::string_view)>*>(context);
        if (observer) observer(static_cast<const char*>(sql));
    }
    return 0;
}

} // namespace

void History::Closer::operator()(sqlite3* db) const {
    sqlite3_close_v2(db);
}

History::History(std::chrono::milliseconds busyTimeout) : m_busyTimeout(busyTimeout) {}

History::~History() = default;

fs::path History::defaultFolder() {
    const std::optional<std::string> data = keyglide::xdg::dataHome();
    if (!data)
        throw fs::filesystem_error("Cannot find the home folder",
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    return fs::path(*data) / "Keyglide";
}

Rows History::load(const std::optional<fs::path>& in) {
    return m_queue.sync([&] { return loadOnQueue(in); });
}

void History::save(const Rows& rows) {
    m_queue.sync([this, &rows] { saveOnQueue(rows); });
}

void History::saveChanges(const Changes& changes) {
    m_queue.sync([this, &changes] { saveOnQueue(changes); });
}

void History::saveAsync(Rows rows, std::function<void(std::exception_ptr)> failed) {
    m_queue.async([this, rows = std::move(rows), failed = std::move(failed)] {
        try {
            saveOnQueue(rows);
        } catch (...) {
            if (failed) failed(std::current_exception());
        }
    });
}

void History::saveChangesAsync(Changes changes, std::function<void(std::exception_ptr)> failed) {
    m_queue.async([this, changes = std::move(changes), failed = std::move(failed)] {
        try {
            saveOnQueue(changes);
        } catch (...) {
            if (failed) failed(std::current_exception());
        }
    });
}

void History::observeStatements(std::function<void(std::string_view)> observer) {
    m_queue.sync([&] {
        m_observer = std::move(observer);
        if (m_db) sqlite3_trace_v2(m_db.get(), SQLITE_TRACE_STMT, traceStatement, &m_observer);
    });
}

void History::open(const fs::path& file) {
    createPrivately(file);
    sqlite3* db = nullptr;
    // Only the queue's thread uses the connection, so SQLite's own locking of it is not needed.
    // A symbolic link put in the file's place since it was checked is refused. SQLite makes its
    // journal (and the WAL and shared-memory files) with the database's owner and mode.
    const int rc = sqlite3_open_v2(
        file.c_str(), &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    m_db.reset(db);
    if (rc != SQLITE_OK) {
        Failure error = failure("Cannot open the history database " + file.string(), db);
        m_db.reset();
        throw error;
    }
    sqlite3_busy_timeout(db, static_cast<int>(m_busyTimeout.count()));
    if (m_observer) sqlite3_trace_v2(db, SQLITE_TRACE_STMT, traceStatement, &m_observer);
    // Deleted rows are overwritten, not left in free pages, whatever the build's default.
    execute(db, "PRAGMA secure_delete=ON", ("Cannot open the history database " + file.string()).c_str());
    execute(db, createTable, ("Cannot open the history database " + file.string()).c_str());
}

Rows History::loadOnQueue(const std::optional<fs::path>& in) {
    const fs::path folder = in ? *in : defaultFolder();
    makeFolder(folder);
    ensureOwnFolder(folder);
    m_db.reset();
    open(folder / "hours.sqlite");

    Statement select(m_db.get(), selectRows);
    // Rows come in the table's order, which is roughly the order they were last written in: hour
    // after hour, the hours of a day sorting as text ("10" before "2"). Most rows then go in at the
    // map's end or right after the row before, found without a search.
    Rows rows;
    Rows::iterator last = rows.end();
    glide::Stats stats;
    for (;;) {
        const int rc = sqlite3_step(select);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) throw failure("Cannot read the history database", m_db.get());
        if (sqlite3_column_type(select, 1) != SQLITE_INTEGER || sqlite3_column_int64(select, 1) != 1)
            throw invalidRow("its version is not 1");
        if (sqlite3_column_type(select, 0) != SQLITE_TEXT) throw invalidRow("its key is not text");
        if (sqlite3_column_type(select, 2) != SQLITE_TEXT) throw invalidRow("its totals are not text");
        const std::string_view key = textColumn(select, 0);
        decodeTotals(textColumn(select, 2), stats);
        if (!BucketKey::hasFiveParts(key)) throw invalidRow("its key does not have five parts");
        if (stats.marks.size() != 9) throw invalidRow("its totals do not have nine punctuation counts");

        // The totals move into the row's node, so each row costs one allocation for its marks.
        auto at = rows.end();
        bool fits = rows.empty() || std::string_view(rows.rbegin()->first) < key;
        if (!fits && last != rows.end() && std::string_view(last->first) < key) {
            at = std::next(last);
            fits = at == rows.end() || key < std::string_view(at->first);
        }
        if (fits) {
            last = rows.emplace_hint(at, std::piecewise_construct, std::forward_as_tuple(key),
                                     std::forward_as_tuple(std::move(stats)));
        } else {
            // Elsewhere, or a key read twice (in a table made without its primary key): the row
            // read later wins.
            auto [row, added] = rows.try_emplace(std::string(key), std::move(stats));
            if (!added) row->second = std::move(stats);
            last = row;
        }
    }
    return rows;
}

void History::saveOnQueue(const Rows& rows) {
    if (!m_db) {
        if (rows.empty()) return;
        throw Failure("Cannot save the history: the history database is not open");
    }
    // The stored rows are the baseline: each is compared with its row in `rows`, and the rows of
    // `rows` that none matched are new. A stored row of another version, or whose key or totals
    // this version cannot read, is not this program's to remove: it is left as it is unless
    // `rows` has a row of its key, which then replaces it.
    std::vector<std::string> goneKeys;
    std::vector<const Rows::value_type*> written;
    // Each stored row of a key of `rows`, in the order read, and whether it equals that row.
    std::vector<std::pair<const Rows::value_type*, bool>> seen;
    {
        Statement select(m_db.get(), selectRows);
        glide::Stats stored;
        std::string key;
        for (;;) {
            const int rc = sqlite3_step(select);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw failure("Cannot save the history", m_db.get());
            if (sqlite3_column_type(select, 0) != SQLITE_TEXT) continue;
            key = textColumn(select, 0);
            bool valid = sqlite3_column_type(select, 1) == SQLITE_INTEGER &&
                         sqlite3_column_int64(select, 1) == 1 &&
                         sqlite3_column_type(select, 2) == SQLITE_TEXT && BucketKey::hasFiveParts(key);
            if (valid) {
                try {
                    decodeTotals(textColumn(select, 2), stored);
                } catch (const glide::DecodingError&) {
                    valid = false;
                }
            }
            const auto row = rows.find(key);
            if (row == rows.end()) {
                if (valid) goneKeys.push_back(key);
                continue;
            }
            seen.emplace_back(&*row, valid && stored == row->second);
        }
    }
    // A table made elsewhere may hold a key twice: as for a load, the row read last counts.
    std::stable_sort(seen.begin(), seen.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& row : rows) {
        const auto byRow = [](const auto& entry, const Rows::value_type* at) { return entry.first < at; };
        auto last = std::lower_bound(seen.begin(), seen.end(), &row, byRow);
        bool same = false;
        for (; last != seen.end() && last->first == &row; ++last) same = last->second;
        if (!same) written.push_back(&row);
    }
    std::sort(goneKeys.begin(), goneKeys.end());
    goneKeys.erase(std::unique(goneKeys.begin(), goneKeys.end()), goneKeys.end());
    write(std::vector<std::string_view>(goneKeys.begin(), goneKeys.end()), written);
    // Everything was erased: the file shrinks, with nothing left of the rows in it. The rows are
    // gone whether or not this works (a full disk, say), so it is not a failure.
    if (rows.empty() && !goneKeys.empty()) sqlite3_exec(m_db.get(), "VACUUM", nullptr, nullptr, nullptr);
}

void History::saveOnQueue(const Changes& changes) {
    if (changes.empty()) return;
    std::vector<const Rows::value_type*> written;
    written.reserve(changes.written.size());
    for (const auto& row : changes.written) written.push_back(&row);
    write(std::vector<std::string_view>(changes.gone.begin(), changes.gone.end()), written);
}

void History::write(const std::vector<std::string_view>& gone,
                    const std::vector<const Rows::value_type*>& written) {
    if (gone.empty() && written.empty()) return;
    sqlite3* db = m_db.get();
    execute(db, "BEGIN IMMEDIATE", "Cannot save the history");
    try {
        // Keys and totals are bound, never spliced into the statement text.
        if (!gone.empty()) {
            Statement remove(db, deleteRow);
            for (const std::string_view key : gone) {
                remove.bindText(1, key);
                remove.run();
            }
        }
        if (!written.empty()) {
            Statement insert(db, writeRow);
            for (const auto* row : written) {
                const std::string totals = row->second.toJSON();
                insert.bindText(1, row->first);
                insert.bindText(2, totals);
                insert.run();
            }
        }
        execute(db, "COMMIT", "Cannot save the history");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace keyglide::history
