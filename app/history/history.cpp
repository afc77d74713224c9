#include "history.h"

#include "load.h"
#include "private_files.h"
#include "statement.h"
#include "totals.h"
#include "xdg/xdg_dirs.h"

#include <glide/errors.h>

#include <algorithm>
#include <future>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace keyglide::history {

namespace fs = std::filesystem;

namespace {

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
        Failure error = databaseFailure("Cannot open the history database " + file.string(), db);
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
    makeHistoryFolder(folder);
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
            if (rc != SQLITE_ROW) throw databaseFailure("Cannot save the history", m_db.get());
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
