#include "history.h"

#include "totals.h"
#include "xdg_dirs.h"

#include <glide/errors.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <mutex>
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

// Stored rows read but not yet decoded: the key and the totals text of row after row, back to back.
struct Chunk {
    // Big enough that a hand-over per chunk costs nothing beside its rows, small enough that the
    // few chunks in use stay in the processor's cache between the two threads.
    static constexpr size_t capacity = 200 * 1024;

    std::string text;
    // Per row: where its key ends in `text`, then where its totals end.
    std::vector<size_t> ends;

    // Only the reading side fills chunks: the decoding side takes them as they come, and never
    // allocates one.
    static Chunk reserved() {
        Chunk chunk;
        chunk.text.reserve(capacity + capacity / 4);
        chunk.ends.reserve(capacity / 64);
        return chunk;
    }
    bool empty() const { return ends.empty(); }
    bool full() const { return text.size() >= capacity; }
    void add(std::string_view key, std::string_view totals) {
        text.append(key);
        ends.push_back(text.size());
        text.append(totals);
        ends.push_back(text.size());
    }
    void clear() {
        text.clear();
        ends.clear();
    }
};

// The load's hand-over from the queue's thread, which reads, to the calling thread, which decodes.
// Chunks go round: a few at most are filled, waiting or being decoded, so the reading side stays a
// few chunks ahead and the memory does not grow with the history.
class Channel {
public:
    // The reading side: passes a filled chunk on and gives `chunk` an empty one. False once the
    // decoding side has stopped.
    bool handOver(Chunk& chunk) {
        std::unique_lock lock(m_mutex);
        if (m_stopped) return false;
        m_filled.push_back(std::move(chunk));
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_stopped || !m_empty.empty() || m_made < depth; });
        if (m_stopped) return false;
        if (m_empty.empty()) {
            ++m_made;
            lock.unlock();
            chunk = Chunk::reserved();
            return true;
        }
        chunk = std::move(m_empty.back());
        m_empty.pop_back();
        return true;
    }

    // The reading side, whether it finished or failed: no more chunks come.
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }

    // The decoding side: gives back the chunk it holds, if any, and takes the next filled one.
    // False when the reading side has closed and every chunk it handed over was taken.
    bool next(Chunk& chunk) {
        std::unique_lock lock(m_mutex);
        if (!chunk.empty()) {
            chunk.clear();
            m_empty.push_back(std::move(chunk));
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return m_closed || !m_filled.empty(); });
        if (m_filled.empty()) return false;
        chunk = std::move(m_filled.front());
        m_filled.pop_front();
        return true;
    }

    // The decoding side failed: the reading side stops at its next hand-over.
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    // Chunks in use at most: one being filled, one being decoded and two waiting between.
    static constexpr size_t depth = 4;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_filled;
    std::vector<Chunk> m_empty;
    size_t m_made = 1; // the reading side starts with one of its own
    bool m_closed = false;
    bool m_stopped = false;
};

// The reading side of a load: steps the read statement and copies each row's key and totals into
// chunks, handed over as they fill. It checks what needs the statement (the columns' types and the
// version); the decoding side checks the rest.
void readRows(sqlite3* db, const std::function<bool(Chunk&)>& handOver) {
    Statement select(db, selectRows);
    Chunk chunk = Chunk::reserved();
    std::optional<History::Failure> error;
    for (;;) {
        const int rc = sqlite3_step(select);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            error = failure("Cannot read the history database", db);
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

// The decoding side of a load: the rows of chunk after chunk, in the order read, into the map.
class RowBuilder {
public:
    void add(const Chunk& chunk) {
        size_t from = 0;
        for (size_t i = 0; i < chunk.ends.size(); i += 2) {
            const std::string_view key(chunk.text.data() + from, chunk.ends[i] - from);
            const std::string_view totals(chunk.text.data() + chunk.ends[i],
                                          chunk.ends[i + 1] - chunk.ends[i]);
            from = chunk.ends[i + 1];
            add(key, totals);
        }
    }

    Rows take() { return std::move(m_rows); }

private:
    void add(std::string_view key, std::string_view totals) {
        decodeTotals(totals, m_stats);
        if (!BucketKey::hasFiveParts(key)) throw invalidRow("its key does not have five parts");
        if (m_stats.marks.size() != 9) throw invalidRow("its totals do not have nine punctuation counts");

        // The totals move into the row's node, so each row costs one allocation for its marks.
        if (const auto at = nearby(key)) {
            m_last = m_rows.emplace_hint(*at, std::piecewise_construct, std::forward_as_tuple(key),
                                         std::forward_as_tuple(std::move(m_stats)));
        } else {
            // Elsewhere, or a key read twice (in a table made without its primary key): the row
            // read later wins.
            auto [row, added] = m_rows.try_emplace(std::string(key), std::move(m_stats));
            if (!added) row->second = std::move(m_stats);
            m_last = row;
        }
    }

    // The row before which a new row of `key` goes, when that is near the row added last. Rows
    // come in the table's order, which is roughly the order they were last written in: hour after
    // hour, the hours of a day sorting as text ("10" before "2"), the applications of an hour in
    // the order they were last typed in. Most rows then go at the map's end or a few rows from the
    // row before, found there without a search from the root. None for a key that is there
    // already, or far from the row before.
    std::optional<Rows::iterator> nearby(std::string_view key) {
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

    Rows m_rows;
    Rows::iterator m_last = m_rows.end();
    glide::Stats m_stats;
};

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
    RowBuilder rows;
    if (m_queue.onQueue()) {
        // A job of the queue: there is no other thread to read while this one decodes.
        readRows(openForLoad(in), [&](Chunk& chunk) {
            rows.add(chunk);
            chunk.clear();
            return true;
        });
        return rows.take();
    }

    Channel channel;
    // The job's end (its result or failure) comes through the future, set once the job has
    // returned: whatever way this call ends, it waits for it, so the job never outlives `channel`.
    auto job = std::make_shared<std::packaged_task<void()>>([this, &in, &channel] {
        struct EndOfRows {
            Channel& channel;
            ~EndOfRows() { channel.close(); }
        } end{channel};
        readRows(openForLoad(in), [&](Chunk& chunk) { return channel.handOver(chunk); });
    });
    std::future<void> read = job->get_future();
    m_queue.async([job] { (*job)(); });
    try {
        Chunk chunk;
        while (channel.next(chunk)) rows.add(chunk);
    } catch (...) {
        channel.stop();
        read.wait();
        throw;
    }
    read.get();
    return rows.take();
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

sqlite3* History::openForLoad(const std::optional<fs::path>& in) {
    const fs::path folder = in ? *in : defaultFolder();
    makeFolder(folder);
    ensureOwnFolder(folder);
    m_db.reset();
    open(folder / "hours.sqlite");
    return m_db.get();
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
