#pragma once

#include "calendar.h"
#include "serial_queue.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace keyglide::history {

// The hour rows, kept in hours.sqlite so that they survive restarts. Every database operation runs
// on the serial queue "local.history"; load and save wait for their job, saveAsync does not.
class History {
public:
    // Every SQLite failure and every stored row that does not pass validation. Decoding errors of
    // a row's totals (glide::DecodingError) and file-system errors (std::filesystem::
    // filesystem_error) are passed through as they are.
    class Failure : public std::runtime_error {
    public:
        enum Code { database };
        explicit Failure(const std::string& what, int systemError = 0)
            : std::runtime_error(what), m_systemError(systemError) {}
        Code code() const { return database; }
        // The errno of a system call that failed, 0 when SQLite reported the failure.
        int systemError() const { return m_systemError; }

    private:
        int m_systemError;
    };

    // How long a statement waits for another connection's lock before it fails: long enough to
    // ride out a backup or a query in the sqlite3 shell, short enough that a stuck lock soon shows
    // as an error the user can act on.
    static constexpr std::chrono::milliseconds defaultBusyTimeout{2000};

    explicit History(std::chrono::milliseconds busyTimeout = defaultBusyTimeout);
    // Finishes every queued job, then closes the connection.
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // The folder that holds hours.sqlite when load is given none: $XDG_DATA_HOME/Keyglide, or
    // ~/.local/share/Keyglide. Throws filesystem_error when there is no home folder.
    static std::filesystem::path defaultFolder();

    // Rows to write and rows to remove, as a caller that knows what changed since its last save
    // hands them over: the cost of a save is then that of the changes, not of the history.
    struct Changes {
        Rows written;
        std::vector<std::string> gone;
        bool empty() const { return written.empty() && gone.empty(); }
    };

    // Opens (creating when missing) hours.sqlite in `in` or in defaultFolder() and returns every
    // row. All or nothing: one row that fails validation fails the load. The queue's job only
    // reads the table; the calling thread, which waits anyway, decodes the rows and builds the
    // map meanwhile, so the map is allocated where it is used. A failure on either side stops the
    // other, and load returns (or throws) only once the queue's job is over. Called on the queue
    // itself, it does both there, one after the other.
    Rows load(const std::optional<std::filesystem::path>& in = std::nullopt);

    // Writes the difference between `rows` and what the database holds, in one transaction, and
    // waits for it: the stored rows are read and compared, and when they equal `rows` no
    // transaction is opened. On failure the database is unchanged, so the next save retries every
    // difference.
    void save(const Rows& rows);
    // Writes and removes just these rows, in one transaction; nothing when there are none.
    void saveChanges(const Changes& changes);

    // Queue a save and return at once. `failed` runs on the queue's thread with the error when the
    // save fails; the caller carries it to its own thread.
    void saveAsync(Rows rows, std::function<void(std::exception_ptr)> failed = {});
    void saveChangesAsync(Changes changes, std::function<void(std::exception_ptr)> failed = {});

    // The stored rows of the days `firstDay` to `lastDay` ("YYYY-MM-DD", both included), read on
    // the queue after every job queued before, as the database holds them: each row whose key
    // begins with one of those days, whatever else it holds. Rows that do not pass a load's checks
    // are left out. Empty while the database is not open (before the first load).
    Rows stored(std::string_view firstDay, std::string_view lastDay);
    // The days that stored rows begin with, oldest first.
    std::vector<std::string> storedDays();

    // Waits until every job queued so far has run.
    void drain() { m_queue.drain(); }

    SerialQueue& queue() { return m_queue; }

    // Test and benchmark hook: called on the queue with the fixed text of every statement the
    // connection starts (bound values are never part of it).
    void observeStatements(std::function<void(std::string_view)> observer);

private:
    struct Closer {
        void operator()(sqlite3* db) const;
    };

    // The start of a load's job: the folder made and checked, the connection opened anew.
    sqlite3* openForLoad(const std::optional<std::filesystem::path>& in);
    void saveOnQueue(const Rows& rows);
    void saveOnQueue(const Changes& changes);
    void write(const std::vector<std::string_view>& gone,
               const std::vector<const Rows::value_type*>& written);
    void open(const std::filesystem::path& file);

    std::chrono::milliseconds m_busyTimeout;
    std::function<void(std::string_view)> m_observer;
    std::unique_ptr<sqlite3, Closer> m_db;
    // Last, so that it is stopped (its jobs finished) before the connection and rows go.
    SerialQueue m_queue{"local.history"};
};

} // namespace keyglide::history
