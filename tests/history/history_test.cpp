#include "history/history.h"

#include <glide/errors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <random>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support.h"

namespace {

namespace fs = std::filesystem;
using keyglide::history::History;
using keyglide::history::Rows;

constexpr std::chrono::milliseconds shortWait{50};
constexpr const char* select = "SELECT bucket,version,totals FROM hours";
constexpr const char* begin = "BEGIN IMMEDIATE";
constexpr const char* commit = "COMMIT";
constexpr const char* remove = "DELETE FROM hours WHERE bucket=?";
constexpr const char* write = "INSERT OR REPLACE INTO hours VALUES (?,1,?)";

glide::Stats stats(int64_t n) {
    glide::Stats out(n, n * 5, n * 6, n * 1000);
    out.back = n + 1;
    out.symbols = n + 2;
    out.marks[0] = n;
    out.marks[8] = n + 3;
    return out;
}

const Rows sample = {
    {"2024-03-05|14|3600|1709643600|", stats(10)},
    {"2024-03-05|14|3600|1709643600|org.gnome.TextEditor", stats(20)},
    {"2024-11-03|1|-14400|1730610000|", stats(30)},
    {"2024-11-03|1|-18000|1730613600|", stats(40)},
    {"2024-11-03|2|-18000|1730617200|it's.app", stats(50)},
};

// A row as a table holds it: the key, the totals and their text.
struct StoredRow {
    StoredRow(std::string key_, glide::Stats totals_)
        : key(std::move(key_)), totals(std::move(totals_)), text(totals.toJSON()) {}
    StoredRow(std::string key_, const StoredRow& like)
        : key(std::move(key_)), totals(like.totals), text(like.text) {}
    std::string key;
    glide::Stats totals;
    std::string text;
};

// The text as an SQL string literal.
std::string literal(std::string text) {
    for (size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2))
        text.insert(at, 1, '\'');
    return "'" + text + "'";
}

// A second connection to the same file, as another process would have it.
class Connection {
public:
    explicit Connection(const fs::path& file) {
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open " + file.string());
    }
    ~Connection() { sqlite3_close_v2(m_db); }

    void exec(const std::string& sql) {
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
    }

    // Every row as text, "NULL" for a null.
    std::vector<std::vector<std::string>> query(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
        std::vector<std::vector<std::string>> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.emplace_back(text ? text : "NULL");
            }
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // The rows, version 1, in this order in one transaction.
    void insert(const std::vector<StoredRow>& rows) {
        exec("BEGIN");
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, "INSERT INTO hours VALUES (?,1,?)", -1, &statement, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        for (const auto& row : rows) {
            sqlite3_bind_text(statement, 1, row.key.data(), int(row.key.size()), SQLITE_STATIC);
            sqlite3_bind_text(statement, 2, row.text.data(), int(row.text.size()), SQLITE_STATIC);
            const int rc = sqlite3_step(statement);
            sqlite3_reset(statement);
            if (rc != SQLITE_DONE) {
                sqlite3_finalize(statement);
                throw std::runtime_error(sqlite3_errmsg(m_db));
            }
        }
        sqlite3_finalize(statement);
        exec("COMMIT");
    }

private:
    sqlite3* m_db = nullptr;
};

// The statements a History runs, by their fixed text.
class Statements {
public:
    explicit Statements(History& history) {
        history.observeStatements([this](std::string_view sql) {
            std::lock_guard lock(m_mutex);
            m_seen.emplace_back(sql);
        });
    }
    std::vector<std::string> take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_seen, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

Rows loadFresh(const fs::path& folder) {
    History history(shortWait);
    return history.load(folder);
}

std::vector<std::vector<std::string>> stored(const fs::path& folder) {
    return Connection(folder / "hours.sqlite")
        .query("SELECT bucket,typeof(version),version,totals FROM hours ORDER BY bucket");
}

std::vector<std::vector<std::string>> storedAs(const Rows& rows) {
    std::vector<std::vector<std::string>> out;
    for (const auto& [key, value] : rows) out.push_back({key, "integer", "1", value.toJSON()});
    return out;
}

mode_t mode(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

TEST(History, ANewFolderAndDatabaseAreForTheirUserOnly) {
    testsupport::TempDir temp;
    const fs::path folder = fs::path(temp.path()) / "share" / "Keyglide";
    History history(shortWait);
    Statements statements(history);
    EXPECT_TRUE(history.load(folder).empty());
    EXPECT_EQ(mode(folder.parent_path()), 0700u);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(folder / "hours.sqlite"), 0600u);
    EXPECT_EQ(Connection(folder / "hours.sqlite").query("SELECT sql FROM sqlite_master WHERE type='table'"),
              (std::vector<std::vector<std::string>>{
                  {"CREATE TABLE hours (bucket TEXT PRIMARY KEY, version INTEGER, totals TEXT)"}}));
    EXPECT_EQ(statements.take(),
              (std::vector<std::string>{
                  "PRAGMA secure_delete=ON",
                  "CREATE TABLE IF NOT EXISTS hours (bucket TEXT PRIMARY KEY, version INTEGER, totals TEXT)",
                  "SELECT bucket,version,totals FROM hours"}));

    history.save({});
    EXPECT_EQ(statements.take(), std::vector<std::string>{select});
}

// A folder or database that someone else could have put in place is not used: a symbolic link,
// another user's; one that only lets others in is made private and used.
TEST(History, AFolderOrDatabaseNotPlainlyItsUsersIsRefused) {
    struct Row {
        const char* name;
        std::function<void(const fs::path& folder)> prepare;
        bool loads;
        bool asRoot = false; // another owner needs root to arrange
    };
    const Row rows[] = {
        {"the folder is a symbolic link",
         [](const fs::path& folder) {
             fs::create_directory(folder.parent_path() / "elsewhere");
             fs::create_directory_symlink(folder.parent_path() / "elsewhere", folder);
         },
         false},
        {"the database is a symbolic link",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             testsupport::writeFile((folder.parent_path() / "target").string(), "x");
             fs::create_symlink(folder.parent_path() / "target", folder / "hours.sqlite");
         },
         false},
        {"the database is a folder",
         [](const fs::path& folder) { fs::create_directories(folder / "hours.sqlite"); }, false},
        {"the folder belongs to another user",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         false, true},
        {"the database belongs to another user",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             testsupport::writeFile((folder / "hours.sqlite").string(), "");
             ASSERT_EQ(::chown((folder / "hours.sqlite").c_str(), 65534, 65534), 0);
         },
         false, true},
        {"a folder and database open to everyone are made private",
         [](const fs::path& folder) {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0777);
             testsupport::writeFile((folder / "hours.sqlite").string(), "");
             ::chmod((folder / "hours.sqlite").c_str(), 0666);
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.asRoot && ::geteuid() != 0) continue;
        testsupport::TempDir temp;
        const fs::path folder = fs::path(temp.path()) / "Keyglide";
        row.prepare(folder);
        History history(shortWait);
        if (!row.loads) {
            EXPECT_THROW(history.load(folder), History::Failure);
            EXPECT_FALSE(fs::exists(fs::path(temp.path()) / "elsewhere" / "hours.sqlite"));
            if (fs::exists(fs::path(temp.path()) / "target")) {
                EXPECT_EQ(testsupport::readFile(temp.file("target")), "x");
            }
            continue;
        }
        EXPECT_TRUE(history.load(folder).empty());
        history.save(sample);
        EXPECT_EQ(mode(folder), 0700u);
        EXPECT_EQ(mode(folder / "hours.sqlite"), 0600u);
    }
}

// An erased history leaves nothing of its rows in the file, and the file shrinks back.
TEST(History, AWipeLeavesNoTraceOfTheRowsInTheFile) {
    testsupport::TempDir temp;
    const fs::path file = fs::path(temp.path()) / "hours.sqlite";
    History history(shortWait);
    history.load(temp.path());
    const auto empty = fs::file_size(file);
    Rows many;
    for (int hour = 0; hour < 2000; ++hour)
        many["2024-03-05|" + std::to_string(hour) + "|0|0|org.example.Secret"] = stats(hour);
    history.save(many);
    ASSERT_NE(testsupport::readFile(file.string()).find("org.example.Secret"), std::string::npos);
    history.save({});
    EXPECT_EQ(testsupport::readFile(file.string()).find("org.example.Secret"), std::string::npos);
    EXPECT_EQ(fs::file_size(file), empty);
}

TEST(History, TheDefaultFolderFollowsXdgDataHome) {
    testsupport::TempDir temp;
    const fs::path home = temp.path();
    struct Row {
        const char* name;
        std::optional<std::string> data;
        fs::path folder;
    };
    const Row rows[] = {
        {"XDG_DATA_HOME", (home / "data").string(), home / "data" / "Keyglide"},
        {"unset", std::nullopt, home / ".local" / "share" / "Keyglide"},
        {"empty", "", home / ".local" / "share" / "Keyglide"},
        {"relative is ignored", "data", home / ".local" / "share" / "Keyglide"},
    };
    testsupport::ScopedEnv homeEnv("HOME", home.string());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv data("XDG_DATA_HOME", row.data);
        EXPECT_EQ(History::defaultFolder(), row.folder);
        History history(shortWait);
        history.load();
        EXPECT_TRUE(fs::is_regular_file(row.folder / "hours.sqlite"));
    }
}

TEST(History, RowsAreStoredVerbatimAndSurviveARestart) {
    testsupport::TempDir temp;
    {
        History history(shortWait);
        history.load(temp.path());
        history.save(sample);
    }
    EXPECT_EQ(stored(temp.path()), storedAs(sample));
    EXPECT_EQ(loadFresh(temp.path()), sample);
}

TEST(History, SavingTheSameMapTwiceRunsStatementsOnce) {
    testsupport::TempDir temp;
    History history(shortWait);
    Statements statements(history);
    history.load(temp.path());
    statements.take();

    history.save(sample);
    std::vector<std::string> first = {select, begin};
    first.insert(first.end(), sample.size(), write);
    first.push_back(commit);
    EXPECT_EQ(statements.take(), first);

    // Not even a transaction: another connection's write lock would make BEGIN IMMEDIATE fail.
    Connection other(temp.file("hours.sqlite"));
    other.exec("BEGIN IMMEDIATE");
    history.save(sample);
    EXPECT_EQ(statements.take(), std::vector<std::string>{select});
    other.exec("COMMIT");
}

TEST(History, ASaveWritesOnlyTheDifference) {
    testsupport::TempDir temp;
    History history(shortWait);
    Statements statements(history);
    history.load(temp.path());
    history.save(sample);
    statements.take();

    struct Row {
        const char* name;
        Rows rows;
        std::vector<std::string> statements;
    };
    Rows changedOne = sample;
    changedOne["2024-11-03|1|-14400|1730610000|"].marks[4] += 1;
    Rows lostQuotedChangedOne = changedOne;
    lostQuotedChangedOne.erase("2024-11-03|2|-18000|1730617200|it's.app");
    lostQuotedChangedOne["2024-03-05|14|3600|1709643600|"].ms += 500;
    Rows quotedBack = lostQuotedChangedOne;
    quotedBack["2024-11-03|2|-18000|1730617200|it's.app"] = stats(7);
    quotedBack["x' OR '1'='1|1|0|0|"] = stats(8);
    Rows shorterMarks = quotedBack;
    shorterMarks["x' OR '1'='1|1|0|0|"].marks.resize(3);
    const Row rows[] = {
        {"one counter of one row", changedOne, {select, begin, write, commit}},
        {"one row lost (its key has a quote), one changed",
         lostQuotedChangedOne,
         {select, begin, remove, write, commit}},
        {"quoted keys written", quotedBack, {select, begin, write, write, commit}},
        {"marks of another length", shorterMarks, {select, begin, write, commit}},
        // Then the file is compacted, so that no erased row lingers in it.
        {"all gone",
         {},
         std::vector<std::string>{select, begin, remove, remove, remove, remove, remove, remove, commit,
                                  "VACUUM"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        history.save(row.rows);
        EXPECT_EQ(statements.take(), row.statements);
        EXPECT_EQ(stored(temp.path()), storedAs(row.rows));
    }
}

TEST(History, RowsReadOutOfKeyOrderLoadAndCompareAsTheirMap) {
    testsupport::TempDir temp;
    Rows rows = sample;
    {
        History history(shortWait);
        history.load(temp.path());
        history.save(sample);
        // A replaced row moves to the end of the table.
        rows.begin()->second.keys += 1;
        history.save(rows);
    }
    const auto scanned =
        Connection(temp.file("hours.sqlite")).query("SELECT bucket,version,totals FROM hours");
    ASSERT_EQ(scanned.back()[0], rows.begin()->first);

    History history(shortWait);
    Statements statements(history);
    EXPECT_EQ(history.load(temp.path()), rows);
    statements.take();
    history.save(rows);
    EXPECT_EQ(statements.take(), std::vector<std::string>{select});
    rows.rbegin()->second.ms += 1;
    rows.erase(rows.begin());
    history.save(rows);
    EXPECT_EQ(statements.take(), (std::vector<std::string>{select, begin, remove, write, commit}));
}

// A table made elsewhere without the primary key may hold one key twice; the row read later wins,
// as it did when rows went into the map one by one.
TEST(History, RowsInAnyOrderAndRepeatedKeysLoadAsOneSortedMap) {
    testsupport::TempDir temp;
    loadFresh(temp.path());
    Rows expected = sample;
    {
        Connection other(temp.file("hours.sqlite"));
        other.exec("DROP TABLE hours");
        other.exec("CREATE TABLE hours (bucket TEXT, version INTEGER, totals TEXT)");
        const auto insert = [&](std::string key, const glide::Stats& totals) {
            for (size_t at = key.find('\''); at != std::string::npos; at = key.find('\'', at + 2))
                key.insert(at, 1, '\'');
            other.exec("INSERT INTO hours VALUES ('" + key + "',1,'" + totals.toJSON() + "')");
        };
        const std::string twice = std::next(sample.begin(), 2)->first;
        insert(twice, stats(99));
        for (auto row = sample.rbegin(); row != sample.rend(); ++row)
            if (row->first != twice) insert(row->first, row->second);
        insert(twice, stats(77));
        expected[twice] = stats(77);
    }
    History history(shortWait);
    Statements statements(history);
    EXPECT_EQ(history.load(temp.path()), expected);
    statements.take();
    history.save(expected);
    EXPECT_EQ(statements.take(), std::vector<std::string>{select});
    expected.begin()->second.keys += 1;
    history.save(expected);
    EXPECT_EQ(statements.take(), (std::vector<std::string>{select, begin, write, commit}));
}

TEST(History, AFailedCommitRollsBackAndTheNextSaveRetries) {
    testsupport::TempDir temp;
    History history(shortWait);
    Statements statements(history);
    history.load(temp.path());
    history.save(sample);
    Rows next = sample;
    next.erase(sample.begin()->first);
    next["2024-11-04|9|-18000|1730728800|"] = stats(3);
    statements.take();

    {
        // A reader's lock lets the save begin and write, but not commit.
        Connection reader(temp.file("hours.sqlite"));
        reader.exec("BEGIN");
        EXPECT_EQ(reader.query("SELECT count(*) FROM hours")[0][0], "5");
        try {
            history.save(next);
            ADD_FAILURE() << "the save succeeded under a reader's lock";
        } catch (const History::Failure& failure) {
            EXPECT_EQ(failure.code(), History::Failure::database);
            EXPECT_NE(std::string(failure.what()).find("locked"), std::string::npos) << failure.what();
        }
        reader.exec("COMMIT");
    }
    EXPECT_EQ(statements.take(),
              (std::vector<std::string>{select, begin, remove, write, commit, "ROLLBACK"}));
    EXPECT_EQ(stored(temp.path()), storedAs(sample));
    EXPECT_FALSE(fs::exists(temp.file("hours.sqlite-journal")));

    history.save(next);
    EXPECT_EQ(statements.take(), (std::vector<std::string>{select, begin, remove, write, commit}));
    EXPECT_EQ(stored(temp.path()), storedAs(next));
}

TEST(History, ABadRowFailsTheWholeLoadAndChangesNothing) {
    const std::string good = stats(1).toJSON();
    glide::Stats eight = stats(1);
    eight.marks.pop_back();
    glide::Stats ten = stats(1);
    ten.marks.push_back(0);
    enum Error { failure, decoding };
    struct Row {
        const char* name;
        std::string values;
        Error error;
    };
    const Row rows[] = {
        {"version 2", "('2024-03-06|1|0|1709686800|',2,'" + good + "')", failure},
        {"version 0", "('2024-03-06|1|0|1709686800|',0,'" + good + "')", failure},
        {"version null", "('2024-03-06|1|0|1709686800|',NULL,'" + good + "')", failure},
        {"version text", "('2024-03-06|1|0|1709686800|','one','" + good + "')", failure},
        {"version real", "('2024-03-06|1|0|1709686800|',1.5,'" + good + "')", failure},
        {"key null", "(NULL,1,'" + good + "')", failure},
        {"key blob", "(X'41',1,'" + good + "')", failure},
        {"totals null", "('2024-03-06|1|0|1709686800|',1,NULL)", failure},
        {"totals blob", "('2024-03-06|1|0|1709686800|',1,CAST('" + good + "' AS BLOB))", failure},
        {"key of four parts", "('2024-03-06|1|0|1709686800',1,'" + good + "')", failure},
        {"key of six parts", "('2024-03-06|1|0|1709686800|a|b',1,'" + good + "')", failure},
        {"key without parts", "('2024-03-06',1,'" + good + "')", failure},
        {"eight marks", "('2024-03-06|1|0|1709686800|',1,'" + eight.toJSON() + "')", failure},
        {"ten marks", "('2024-03-06|1|0|1709686800|',1,'" + ten.toJSON() + "')", failure},
        {"not JSON", "('2024-03-06|1|0|1709686800|',1,'words: 1')", decoding},
        {"a key missing", "('2024-03-06|1|0|1709686800|',1,'{\"words\":1}')", decoding},
        {"a text counter",
         "('2024-03-06|1|0|1709686800|',1,'" + std::string(good).replace(good.find(":1,"), 3, ":\"1\",") +
             "')",
         decoding},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir temp;
        History history(shortWait);
        Statements statements(history);
        history.load(temp.path());
        history.save(sample);
        Connection(temp.file("hours.sqlite")).exec("INSERT INTO hours VALUES " + row.values);
        const std::string before = testsupport::readFile(temp.file("hours.sqlite"));

        if (row.error == failure)
            EXPECT_THROW(history.load(temp.path()), History::Failure);
        else
            EXPECT_THROW(history.load(temp.path()), glide::DecodingError);
        EXPECT_EQ(testsupport::readFile(temp.file("hours.sqlite")), before);

        // A save afterwards compares with what is stored: the rows saved before are not written
        // again, one new row is one write.
        statements.take();
        Rows more = sample;
        more["2024-03-07|1|0|1709773200|"] = stats(2);
        history.save(more);
        const std::vector<std::string> seen = statements.take();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), std::string(write)), 1);
    }
}

// Many times the rows that a load hands from the queue's thread to the caller's at once.
constexpr int64_t manyRows = 20000;

// Hour rows as a history gets them over time: hour after hour, the applications of each hour in the
// order they were last typed in, which turns from hour to hour. The table's order is then not the
// keys': "10" sorts before "9", a day's "3" to "9" after its "23", "" before "foot".
// Their totals are of a thousand kinds, each encoded once (the encoder is slow in a sanitizer
// build), so that rows near each other differ.
std::vector<StoredRow> rowsInTimeOrder(int64_t count) {
    static const char* const apps[] = {"", "foot", "it's.app", "org.gnome.TextEditor", "org.mozilla.firefox"};
    std::vector<StoredRow> kinds;
    for (int64_t kind = 0; kind < 1000; ++kind) kinds.emplace_back("", stats(kind));
    std::vector<StoredRow> rows;
    for (int64_t hour = 0; int64_t(rows.size()) < count; ++hour) {
        const std::chrono::sys_seconds start{std::chrono::seconds{1709251200 + hour * 3600}};
        for (int64_t i = 0; i < 5 && int64_t(rows.size()) < count; ++i)
            rows.emplace_back(keyglide::history::bucketKey(start, apps[(i + hour) % 5]),
                              kinds[rows.size() % 1000]);
    }
    return rows;
}

// The map that loading `rows` in their order gives: a key read again keeps the row read later.
Rows mapOf(const std::vector<StoredRow>& rows) {
    Rows out;
    for (const auto& row : rows) out[row.key] = row.totals;
    return out;
}

void makeTable(const fs::path& folder, bool primaryKey, const std::vector<StoredRow>& rows) {
    loadFresh(folder);
    Connection other(folder / "hours.sqlite");
    if (!primaryKey) {
        other.exec("DROP TABLE hours");
        other.exec("CREATE TABLE hours (bucket TEXT, version INTEGER, totals TEXT)");
    }
    other.insert(rows);
}

// Whatever the order of the table, the map is the same, loaded from another thread or on the
// queue itself (where the load runs alone); a key read twice, near or far apart, keeps the later
// row.
TEST(History, ALargeTableInAnyOrderLoadsAsItsMap) {
    const auto inTime = rowsInTimeOrder(manyRows);
    auto reversed = inTime;
    std::reverse(reversed.begin(), reversed.end());
    const unsigned seed = std::random_device()();
    auto shuffled = inTime;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    // Every 97th key again with other totals: the first right after it, the others up to some
    // thousand rows later; the first key once more at the far end.
    auto repeated = inTime;
    for (int64_t i = manyRows / 97 * 97; i >= 0; i -= 97) {
        const int64_t at = std::min<int64_t>(manyRows, i + 1 + (i * 31) % 5000);
        repeated.insert(repeated.begin() + at, StoredRow(inTime[size_t(i)].key, stats(manyRows + i)));
    }
    repeated.emplace_back(inTime.front().key, stats(-1));
    struct Row {
        const char* name;
        const std::vector<StoredRow>& rows;
        bool primaryKey;
    };
    const Row rows[] = {
        {"in the order written", inTime, true},
        {"reversed", reversed, true},
        {"shuffled", shuffled, true},
        {"keys read twice", repeated, false},
    };
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir temp;
        makeTable(temp.path(), row.primaryKey, row.rows);
        const Rows expected = mapOf(row.rows);
        History history(shortWait);
        EXPECT_EQ(history.load(temp.path()), expected);
        EXPECT_EQ(history.queue().sync([&] { return history.load(temp.path()); }), expected);
    }
}

// A bad row early stops the reading on the queue; one at the far end comes after every row before
// it was decoded. Either way the load fails as a whole with the error of the first bad row in the
// table's order, returns only once the queue's job is over (its read lock is gone: another
// connection can lock the file at once), and the history loads and saves again afterwards.
TEST(History, ABadRowAnywhereFailsTheLoadAndLeavesTheHistoryUsable) {
    enum Error { failure, decoding };
    struct Bad {
        int64_t row; // in the order written, from 0
        const char* set;
    };
    struct Row {
        const char* name;
        std::vector<Bad> bad;
        Error error;
    };
    const char* const undecodable = "totals='words: 1'";
    const char* const version2 = "version=2";
    const char* const fourParts = "bucket='2024-03-06|1|0|1709686800'";
    const int64_t last = manyRows - 1;
    const Row rows[] = {
        {"undecodable totals early", {{10, undecodable}}, decoding},
        {"undecodable totals last", {{last, undecodable}}, decoding},
        {"a key of four parts last", {{last, fourParts}}, failure},
        {"version 2 early", {{10, version2}}, failure},
        {"version 2 last", {{last, version2}}, failure},
        {"undecodable totals, then version 2", {{10, undecodable}, {manyRows / 2, version2}}, decoding},
        {"undecodable totals, then version 2 next", {{10, undecodable}, {11, version2}}, decoding},
        {"version 2, then undecodable totals", {{10, version2}, {manyRows / 2, undecodable}}, failure},
    };
    testsupport::TempDir temp;
    const auto good = rowsInTimeOrder(manyRows);
    const Rows expected = mapOf(good);
    makeTable(temp.path(), true, good);
    Connection other(temp.file("hours.sqlite"));
    const std::string saved = good[size_t(last)].key;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& bad : row.bad)
            other.exec(std::string("UPDATE hours SET ") + bad.set +
                       " WHERE bucket=" + literal(good[size_t(bad.row)].key));
        History history(shortWait);
        if (row.error == failure)
            EXPECT_THROW(history.load(temp.path()), History::Failure);
        else
            EXPECT_THROW(history.load(temp.path()), glide::DecodingError);
        // No waiting for a lock: the load's statement is finalized.
        EXPECT_NO_THROW(other.exec("BEGIN EXCLUSIVE"));
        other.exec("ROLLBACK");

        for (const auto& bad : row.bad) {
            const StoredRow& was = good[size_t(bad.row)];
            const bool rekeyed = std::string_view(bad.set).starts_with("bucket");
            other.exec("UPDATE hours SET bucket=" + literal(was.key) +
                       ",version=1,totals=" + literal(was.text) +
                       " WHERE bucket=" + (rekeyed ? "'2024-03-06|1|0|1709686800'" : literal(was.key)));
        }
        EXPECT_EQ(history.load(temp.path()), expected);
        History::Changes changes;
        changes.written[saved] = stats(-7);
        history.saveChanges(changes);
        EXPECT_EQ(other.query("SELECT totals FROM hours WHERE bucket=" + literal(saved)),
                  std::vector<std::vector<std::string>>{{stats(-7).toJSON()}});
        other.exec("UPDATE hours SET totals=" + literal(good[size_t(last)].text) +
                   " WHERE bucket=" + literal(saved));
    }
}

TEST(History, AFileThatIsNoDatabaseIsLeftAsItIs) {
    testsupport::TempDir temp;
    const std::string text(5000, 'x');
    testsupport::writeFile(temp.file("hours.sqlite"), text);
    History history(shortWait);
    try {
        history.load(temp.path());
        ADD_FAILURE() << "loaded a file that is no database";
    } catch (const History::Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("not a database"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(testsupport::readFile(temp.file("hours.sqlite")), text);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
    EXPECT_THROW(history.save(sample), History::Failure);
    EXPECT_EQ(testsupport::readFile(temp.file("hours.sqlite")), text);
}

TEST(History, ALockedDatabaseFailsUntilTheLockGoes) {
    testsupport::TempDir temp;
    {
        History history(shortWait);
        history.load(temp.path());
        history.save(sample);
    }
    History history(shortWait);
    {
        Connection other(temp.file("hours.sqlite"));
        other.exec("BEGIN EXCLUSIVE");
        EXPECT_THROW(history.load(temp.path()), History::Failure);
        other.exec("COMMIT");
    }
    EXPECT_EQ(history.load(temp.path()), sample);

    Rows next = sample;
    next["2024-11-04|9|-18000|1730728800|"] = stats(3);
    {
        Connection other(temp.file("hours.sqlite"));
        other.exec("BEGIN IMMEDIATE");
        EXPECT_THROW(history.save(next), History::Failure);
        other.exec("COMMIT");
    }
    history.save(next);
    EXPECT_EQ(loadFresh(temp.path()), next);
}

TEST(History, ASaveBeforeAnyLoadFails) {
    History history(shortWait);
    EXPECT_NO_THROW(history.save({}));
    EXPECT_THROW(history.save(sample), History::Failure);
}

TEST(History, AFolderInTheWayIsAFileSystemError) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp.file("file"), "x");
    History history(shortWait);
    EXPECT_THROW(history.load(fs::path(temp.path()) / "file"), fs::filesystem_error);
    EXPECT_THROW(history.load(fs::path(temp.path()) / "file" / "Keyglide"), fs::filesystem_error);
    EXPECT_EQ(testsupport::readFile(temp.file("file")), "x");
}

// Runs `steps` in a child process without the power to ignore file permissions (root's is dropped
// to the user nobody's) and returns what it reported: empty when every step went as expected.
std::string unprivileged(const fs::path& folder, const std::function<std::string()>& steps) {
    // Looked up before the fork: the child of a threaded program keeps to simple system calls.
    const bool root = geteuid() == 0;
    const passwd* nobody = root ? getpwnam("nobody") : nullptr;
    const uid_t uid = nobody ? nobody->pw_uid : 0;
    const gid_t gid = nobody ? nobody->pw_gid : 0;
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string report;
        if (root && (!nobody || ::chown(folder.c_str(), uid, gid) != 0 || setgroups(0, nullptr) != 0 ||
                     setgid(gid) != 0 || setuid(uid) != 0))
            report = "cannot drop privileges";
        if (report.empty()) {
            try {
                report = steps();
            } catch (const std::exception& error) {
                report = std::string("unexpected: ") + error.what();
            }
        }
        (void)!::write(pipe[1], report.data(), report.size());
        _exit(0);
    }
    ::close(pipe[1]);
    std::string report;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(n));
    ::close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? report : "the child died";
}

TEST(History, AReadOnlyFolderFailsClearlyAndLosesNothing) {
    testsupport::TempDir temp;
    const fs::path root = temp.path();
    const std::string report = unprivileged(root, [&]() -> std::string {
        const fs::path folder = root / "Keyglide";
        {
            History history(shortWait);
            history.load(folder);
            history.save(sample);
            Rows next = sample;
            next["2024-11-04|9|-18000|1730728800|"] = stats(3);
            ::chmod(folder.c_str(), 0500);
            // SQLite cannot make its journal beside the database.
            try {
                history.save(next);
                return "saved into a read-only folder";
            } catch (const History::Failure&) {
            }
        }
        History history(shortWait);
        if (history.load(folder) != sample) return "the rows changed";

        ::chmod(root.c_str(), 0500);
        try {
            history.load(root / "new" / "Keyglide");
            return "made a folder in a read-only one";
        } catch (const fs::filesystem_error& error) {
            if (error.code() != std::errc::permission_denied) return error.what();
        }
        ::chmod(root.c_str(), 0700);
        const fs::path empty = root / "empty";
        ::mkdir(empty.c_str(), 0500);
        try {
            history.load(empty);
            return "made a database in a read-only folder";
        } catch (const History::Failure& error) {
            if (error.systemError() != EACCES) return error.what();
        }
        return "";
    });
    EXPECT_EQ(report, "");
}

} // namespace
