// Export and import of a history of 100 000 rows: the CSV and JSON texts of the rows in memory,
// the command's whole road from the database file, and a JSON export read back.
#include "history/history.h"
#include "history/row_export.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

namespace keyglide::history {
namespace {

namespace fs = std::filesystem;

constexpr int64_t rowCount = 100000;

const Rows& rows() {
    static const Rows made = [] {
        Rows out;
        const int64_t start = 1741132800 - rowCount / 50 * 3600;
        for (int64_t i = 0; i < rowCount; ++i) {
            const int64_t hour = start + (i / 50) * 3600;
            glide::Stats stats(i % 300, i % 1500 + 100, i % 1800 + 120, i % 3600000 + 1000);
            stats.back = i % 97;
            stats.marks[0] = i % 11;
            BucketKey key{"", 0, 3600, hour, "org.example.App" + std::to_string(i % 50)};
            const std::time_t t = hour + 3600;
            std::tm tm{};
            gmtime_r(&t, &tm);
            char day[16];
            std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
            key.day = day;
            key.hour = tm.tm_hour;
            out.emplace(key.format(), stats);
        }
        return out;
    }();
    return made;
}

void BM_CsvOf(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(csvOf(rows()));
    state.counters["rows"] = static_cast<double>(rows().size());
}
BENCHMARK(BM_CsvOf)->Unit(benchmark::kMillisecond);

void BM_JsonOf(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(jsonOf(rows()));
}
BENCHMARK(BM_JsonOf)->Unit(benchmark::kMillisecond);

// What `keyglide export` does: open the file, load every row, write the text.
void BM_ExportFromFile(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("keyglide-export-bench-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    {
        History store;
        store.load(folder);
        store.save(rows());
    }
    const bool json = state.range(0) == 1;
    for (auto _ : state) {
        History store;
        const Rows all = store.load(folder);
        benchmark::DoNotOptimize(json ? jsonOf(all) : csvOf(all));
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_ExportFromFile)->Arg(0)->Arg(1)->ArgName("json")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseJsonExport(benchmark::State& state) {
    const std::string text = jsonOf(rows());
    for (auto _ : state) benchmark::DoNotOptimize(parseJsonExport(text));
}
BENCHMARK(BM_ParseJsonExport)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace keyglide::history

BENCHMARK_MAIN();
