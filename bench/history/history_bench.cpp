// Loading and saving the hour rows against real database files in a temporary folder, beside the
// floor a load cannot go below: a bare SQLite scan of the same table.
#include "history/history.h"
#include "history/load.h"
#include "history/totals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace history = keyglide::history;

namespace {

namespace fs = std::filesystem;
using keyglide::history::History;
using keyglide::history::Rows;

// Per-app hour rows as the counter makes them: several applications an hour, typed-in counters.
Rows makeRows(int64_t count) {
    static const char* const apps[] = {"", "org.gnome.TextEditor", "org.mozilla.firefox", "foot", "it's.app"};
    Rows rows;
    for (int64_t i = 0; static_cast<int64_t>(rows.size()) < count; ++i) {
        const int64_t hour = i / 5;
        const int64_t start = 1700000000 - 1700000000 % 3600 + hour * 3600;
        const std::string key =
            history::bucketKey(std::chrono::sys_seconds{std::chrono::seconds{start}}, apps[i % 5]);
        glide::Stats stats(i % 700, i % 3500 + 100, i % 4200 + 120, i % 3600000 + 1000);
        stats.back = i % 97;
        stats.mods = i % 51;
        stats.symbols = i % 7;
        for (size_t m = 0; m < stats.marks.size(); ++m) stats.marks[m] = (i + int64_t(m)) % 40;
        rows.emplace(key, stats);
    }
    return rows;
}

// Writes the rows as a history gets them over time: hour after hour, each hour's apps in the order
// they were last typed in, every row by the save's own statement. The table's row order (the order a
// load reads) is then chronological, not key order: "10" sorts before "9", "foot" before "org.…".
void fillInTimeOrder(const fs::path& file, int64_t count) {
    const Rows rows = makeRows(count);
    std::vector<const Rows::value_type*> order;
    for (const auto& row : rows) order.push_back(&row);
    const auto start = [](const Rows::value_type* row) {
        return history::BucketKey::parse(row->first)->startSeconds;
    };
    std::stable_sort(order.begin(), order.end(), [&](auto* a, auto* b) { return start(a) < start(b); });
    // Within an hour: the app that was typed in last comes last; rotate so the order is not the keys'.
    for (auto hour = order.begin(); hour != order.end();) {
        auto next = std::find_if(hour, order.end(), [&](auto* row) { return start(row) != start(*hour); });
        std::rotate(hour, hour + (start(*hour) / 3600) % (next - hour), next);
        hour = next;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO hours VALUES (?,1,?)", -1, &write, nullptr);
    for (const auto* row : order) {
        const std::string totals = row->second.toJSON();
        sqlite3_bind_text(write, 1, row->first.data(), int(row->first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(write, 2, totals.data(), int(totals.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(write) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(write);
    }
    sqlite3_finalize(write);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_close_v2(db);
}

// One database of each size, made once per run and removed at exit.
class Databases {
public:
    ~Databases() {
        std::error_code ignored;
        for (const auto& [count, folder] : m_folders) fs::remove_all(folder, ignored);
    }

    const fs::path& folder(int64_t count) {
        auto found = m_folders.find(count);
        if (found != m_folders.end()) return found->second;
        std::string pattern = (fs::temp_directory_path() / "keyglide-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        {
            History history; // creates the file and its table
            history.load(pattern);
        }
        fillInTimeOrder(fs::path(pattern) / "hours.sqlite", count);
        return m_folders.emplace(count, pattern).first->second;
    }

private:
    std::map<int64_t, fs::path> m_folders;
};

Databases databases;

void BM_Load(benchmark::State& state) {
    const fs::path& folder = databases.folder(state.range(0));
    History history;
    Rows rows;
    for (auto _ : state) {
        rows = history.load(folder);
        benchmark::DoNotOptimize(rows);
        // What the caller does with its rows afterwards is not the load's cost. They are freed on
        // this thread, which built them, as the monitor frees the rows it loaded: its heap then has
        // the memory back for the next load (freed from another thread, they would go to that
        // thread's heap and slow this one's next allocations).
        state.PauseTiming();
        rows.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The time is the wall time; the CPU time is the process's, the queue's thread included: the load
// keeps two threads busy, and one core would need about the sum.
BENCHMARK(BM_Load)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The same load called on the queue itself, where it reads, decodes and builds the map on one
// thread: about what the load costs on a machine with one core. The rows are freed there too.
void BM_LoadOnQueue(benchmark::State& state) {
    const fs::path& folder = databases.folder(state.range(0));
    History history;
    Rows rows;
    for (auto _ : state) {
        history.queue().sync([&] { rows = history.load(folder); });
        benchmark::DoNotOptimize(rows);
        state.PauseTiming();
        history.queue().sync([&] { rows.clear(); });
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadOnQueue)->Arg(100000)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The reading side alone, as the queue's thread does it: the table stepped and copied into chunks.
void BM_ReadRows(benchmark::State& state) {
    const fs::path file = databases.folder(state.range(0)) / "hours.sqlite";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        size_t rows = 0;
        history::readRows(db, [&](history::Chunk& chunk) {
            rows += chunk.ends.size() / 2;
            chunk.clear();
            return true;
        });
        sqlite3_close_v2(db);
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The decoding side alone, as the calling thread does it while the queue's thread reads: the rows
// already read into chunks, decoded and built into the map.
void BM_BuildRows(benchmark::State& state) {
    const fs::path file = databases.folder(state.range(0)) / "hours.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<history::Chunk> chunks;
    history::readRows(db, [&](history::Chunk& chunk) {
        chunks.push_back(chunk);
        chunk.clear();
        return true;
    });
    sqlite3_close_v2(db);
    for (auto _ : state) {
        history::RowBuilder builder;
        for (const history::Chunk& chunk : chunks) builder.add(chunk);
        Rows rows = builder.take();
        benchmark::DoNotOptimize(rows);
        state.PauseTiming();
        rows.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildRows)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The floor: what any load of the file does. Open a connection, prepare, step, read the three
// columns, close.
void BM_BareScan(benchmark::State& state) {
    const fs::path file = databases.folder(state.range(0)) / "hours.sqlite";
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT bucket,version,totals FROM hours", -1, &statement, nullptr);
        int64_t seen = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            seen += sqlite3_column_bytes(statement, 0) + (sqlite3_column_text(statement, 0) != nullptr);
            seen += sqlite3_column_int64(statement, 1);
            seen += sqlite3_column_bytes(statement, 2) + (sqlite3_column_text(statement, 2) != nullptr);
        }
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareScan)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The same load and scan at a program's start: this program runs again as a fresh process that does
// one of them and exits, timed as a whole (fork, exec, start, work, exit). None is the start alone.
// The counter "cpu" is the child's CPU time (all its threads, user and system) per process; a load's
// "bytes/row" is what the loaded rows keep resident, the child's RSS after the load less before it,
// which the child writes to the pipe `report`.
enum class Child { none, load, scan };

int64_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return int64_t{resident} * sysconf(_SC_PAGESIZE);
}

int runChild(Child child, const fs::path& folder, int report) {
    if (child == Child::load) {
        // A program's start keeps its rows: the process ends without freeing them.
        const int64_t before = residentBytes();
        History history;
        const Rows rows = history.load(folder);
        const int64_t kept = residentBytes() - before;
        if (write(report, &kept, sizeof kept) != sizeof kept) _exit(1);
        std::fflush(nullptr);
        _exit(rows.empty() ? 1 : 0);
    }
    if (child == Child::scan) {
        const fs::path file = folder / "hours.sqlite";
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT bucket,version,totals FROM hours", -1, &statement, nullptr);
        int64_t seen = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            seen += sqlite3_column_bytes(statement, 0) + (sqlite3_column_text(statement, 0) != nullptr);
            seen += sqlite3_column_int64(statement, 1);
            seen += sqlite3_column_bytes(statement, 2) + (sqlite3_column_text(statement, 2) != nullptr);
        }
        sqlite3_finalize(statement);
        sqlite3_close_v2(db);
        return seen > 0 ? 0 : 1;
    }
    return 0;
}

void runFresh(benchmark::State& state, Child child) {
    const fs::path& folder = databases.folder(state.range(0));
    const std::string mode = std::to_string(static_cast<int>(child));
    int report[2];
    if (pipe(report) != 0) throw std::runtime_error("pipe failed");
    const std::string reportFd = std::to_string(report[1]);
    double cpu = 0, kept = 0;
    for (auto _ : state) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/proc/self/exe", "history_bench", "--child", mode.c_str(), folder.c_str(),
                  reportFd.c_str(), nullptr);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the child failed");
        for (const timeval& time : {usage.ru_utime, usage.ru_stime})
            cpu += double(time.tv_sec) + double(time.tv_usec) / 1e6;
        int64_t bytes = 0;
        if (child == Child::load) {
            state.PauseTiming();
            if (read(report[0], &bytes, sizeof bytes) != sizeof bytes) state.SkipWithError("no report");
            state.ResumeTiming();
        }
        kept += double(bytes);
    }
    close(report[0]);
    close(report[1]);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["cpu"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    if (child == Child::load)
        state.counters["bytes/row"] =
            benchmark::Counter(kept / double(state.range(0)), benchmark::Counter::kAvgIterations);
}

void BM_StartFresh(benchmark::State& state) {
    runFresh(state, Child::none);
}
BENCHMARK(BM_StartFresh)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LoadFresh(benchmark::State& state) {
    runFresh(state, Child::load);
}
BENCHMARK(BM_LoadFresh)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BareScanFresh(benchmark::State& state) {
    runFresh(state, Child::scan);
}
BENCHMARK(BM_BareScanFresh)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Saves after one row changed among `count`: as the monitor makes them every 15 seconds (the
// changed row alone), and of the whole map, which is compared with the stored rows (after a merge
// or an erase).
void runSave(benchmark::State& state, bool whole) {
    const fs::path& folder = databases.folder(state.range(0));
    History history;
    std::atomic<int64_t> writes{0}, statements{0};
    history.observeStatements([&](std::string_view sql) {
        ++statements;
        if (sql.starts_with("INSERT")) ++writes;
    });
    Rows rows = history.load(folder);
    statements = 0;
    const std::string changed = std::next(rows.begin(), int64_t(rows.size()) / 2)->first;
    for (auto _ : state) {
        rows[changed].keys += 1;
        if (whole) {
            history.save(rows);
        } else {
            History::Changes changes;
            changes.written.emplace(changed, rows[changed]);
            history.saveChanges(changes);
        }
    }
    state.counters["writes/save"] = double(writes) / double(state.iterations());
    state.counters["statements/save"] = double(statements) / double(state.iterations());
}

void BM_SaveOneChanged(benchmark::State& state) {
    runSave(state, false);
}
BENCHMARK(BM_SaveOneChanged)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveWholeMap(benchmark::State& state) {
    runSave(state, true);
}
BENCHMARK(BM_SaveWholeMap)->Arg(100000)->Unit(benchmark::kMillisecond);

// The copy of all rows that the caller hands to an asynchronous save.
void BM_CopyRows(benchmark::State& state) {
    const Rows rows = makeRows(state.range(0));
    for (auto _ : state) {
        Rows copy = rows;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyRows)->Arg(100000)->Unit(benchmark::kMillisecond);

// As the load decodes: row after row into one Stats.
void BM_DecodeCompact(benchmark::State& state) {
    const std::string text = makeRows(1).begin()->second.toJSON();
    glide::Stats stats;
    for (auto _ : state) {
        history::decodeTotals(text, stats);
        benchmark::DoNotOptimize(stats);
    }
}
BENCHMARK(BM_DecodeCompact);

void BM_DecodeFullDecoder(benchmark::State& state) {
    const std::string text = makeRows(1).begin()->second.toJSON();
    for (auto _ : state) benchmark::DoNotOptimize(glide::Stats::fromJSON(text));
}
BENCHMARK(BM_DecodeFullDecoder);

} // namespace

int main(int argc, char** argv) {
    // For profiling a load by hand: `--database COUNT FOLDER` makes FOLDER/hours.sqlite as the
    // benchmarks do; `--child 1 FOLDER FD` then loads it as a fresh process.
    if (argc == 4 && std::string_view(argv[1]) == "--database") {
        History().load(fs::path(argv[3]));
        fillInTimeOrder(fs::path(argv[3]) / "hours.sqlite", std::atoll(argv[2]));
        return 0;
    }
    if (argc == 5 && std::string_view(argv[1]) == "--child")
        return runChild(static_cast<Child>(std::atoi(argv[2])), argv[3], std::atoi(argv[4]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
