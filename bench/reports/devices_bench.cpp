// Ten computers of 100 000 rows each (90 days × 24 hours × 46 applications) combined through the
// synced folder: the sum for a 30-day report once the files are read, after this computer typed
// on; and the cost of reading one changed computer's file into the sum, beside a bare read of it.
//
// `shared` 1: every computer types in the same applications at the same hours (the sum has the
// keys of one); 0: each in applications of its own (the sum has ten times the keys).
#include "reports/report_data.h"

#include "history/calendar.h"
#include "history/device_file.h"
#include "history/device_folder.h"
#include "history/device_sum.h"
#include "ui/texts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <ctime>

namespace keyglide {
namespace {

using Clock = std::chrono::system_clock;
constexpr int days = 90;
constexpr int apps = 46;
constexpr int computers = 10;

Clock::time_point noon() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    local.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&local));
}

glide::Rows computer(int index, bool shared) {
    glide::Rows rows;
    const auto now = noon();
    for (int h = 0; h < days * 24; ++h) {
        const auto at = now - std::chrono::hours(h);
        for (int a = 0; a < apps; ++a) {
            glide::Stats stats(h % 300 + a + index, h % 1500 + 100, h % 1800 + 120, h % 3600000 + 1000);
            stats.back = h % 97;
            stats.marks[0] = a;
            const std::string app = shared ? "org.example.App" + std::to_string(a)
                                           : "org.example.App" + std::to_string(index * apps + a);
            rows.emplace(history::bucketKey(history::Date(at), app), stats);
        }
    }
    return rows;
}

std::string deviceId(int index) {
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", index);
    return id;
}

// The folder with the other nine computers' files, read once into a sum; this computer's rows.
struct Combined {
    QTemporaryDir dir;
    glide::Rows local;
    history::DeviceFolder folder{deviceId(0)};
    history::DeviceSum sum;
    explicit Combined(bool shared) : local(computer(0, shared)) {
        for (int i = 1; i < computers; ++i) {
            history::DeviceFile file;
            file.device = deviceId(i);
            file.name = "Computer " + std::to_string(i);
            file.written = 1;
            file.rows = computer(i, shared);
            history::writeDevice(dir.path().toStdString(), file);
        }
        folder.apply(history::scanFolder(dir.path().toStdString(), {}, history::deviceFileName(deviceId(0))),
                     sum);
        sum.sum(local);
    }
    std::string file(int i) const {
        return dir.filePath(QString::fromStdString(history::deviceFileName(deviceId(i)))).toStdString();
    }
};

Combined& combined(bool shared) {
    static Combined sharedKeys(true);
    static Combined ownKeys(false);
    return shared ? sharedKeys : ownKeys;
}

QDateTime dateOf(Clock::time_point at) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count());
}

// This computer typed on in its current hour: the sum takes that in (a walk of its rows).
void SumAfterTyping(benchmark::State& state) {
    Combined& c = combined(state.range(0) != 0);
    glide::Stats& hour = c.local.rbegin()->second;
    const std::vector<std::string> changed{c.local.rbegin()->first};
    for (auto _ : state) {
        hour.keys += 1;
        benchmark::DoNotOptimize(c.sum.sum(c.local, changed).get());
    }
    state.counters["rows"] = static_cast<double>(c.sum.current()->size());
}
BENCHMARK(SumAfterTyping)->ArgName("shared")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The whole path of a 30-day report on all computers after typing: the sum brought up to date,
// then the report's figures over it.
void ThirtyDayReport(benchmark::State& state) {
    Combined& c = combined(state.range(0) != 0);
    glide::Stats& hour = c.local.rbegin()->second;
    const std::vector<std::string> changed{c.local.rbegin()->first};
    const QDateTime date = dateOf(noon());
    int64_t words = 0;
    for (auto _ : state) {
        hour.keys += 1;
        const ReportData data(c.sum.sum(c.local, changed), false, true, date, 30);
        words = data.total().words;
        benchmark::DoNotOptimize(data.bars().data());
    }
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(ThirtyDayReport)->ArgName("shared")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The same report of this computer alone, for comparison.
void ThirtyDayReportLocal(benchmark::State& state) {
    Combined& c = combined(true);
    const auto rows = std::make_shared<const glide::Rows>(c.local);
    const QDateTime date = dateOf(noon());
    for (auto _ : state) {
        const ReportData data(rows, false, true, date, 30);
        benchmark::DoNotOptimize(data.bars().data());
    }
}
BENCHMARK(ThirtyDayReportLocal)->Unit(benchmark::kMicrosecond);

// Reading one computer's file and nothing else: open, inflate, check, parse into rows.
void BareRead(benchmark::State& state) {
    Combined& c = combined(true);
    for (auto _ : state) benchmark::DoNotOptimize(history::readDevice(c.file(1)));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(c.file(1)));
}
BENCHMARK(BareRead)->Unit(benchmark::kMillisecond);

// One computer wrote its file anew (one hour changed): the folder scanned (every file stat'ed,
// the changed one read) and the difference taken into the sum.
void ChangedFile(benchmark::State& state) {
    Combined& c = combined(state.range(0) != 0);
    history::DeviceFile file;
    file.device = deviceId(1);
    file.name = "Computer 1";
    file.rows = computer(1, state.range(0) != 0);
    const std::string folder = c.dir.path().toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        file.rows.rbegin()->second.keys += 1;
        file.written += 1;
        history::writeDevice(folder, file);
        state.ResumeTiming();
        c.folder.apply(history::scanFolder(folder, c.folder.known(), history::deviceFileName(deviceId(0))),
                       c.sum);
        benchmark::DoNotOptimize(c.sum.revision());
    }
}
BENCHMARK(ChangedFile)->ArgName("shared")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The parts of ChangedFile: the difference walked into the sum, and an old map freed.
void ReplaceInSum(benchmark::State& state) {
    Combined& c = combined(true);
    auto a = std::make_shared<const glide::Rows>(computer(1, true));
    glide::Rows changed = *a;
    changed.rbegin()->second.keys += 1;
    auto b = std::make_shared<const glide::Rows>(std::move(changed));
    bool flip = false;
    for (auto _ : state) {
        c.sum.replace(deviceId(1), (flip = !flip) ? a : b);
        benchmark::DoNotOptimize(c.sum.revision());
    }
}
BENCHMARK(ReplaceInSum)->Unit(benchmark::kMillisecond);

void FreeRows(benchmark::State& state) {
    const glide::Rows rows = computer(1, true);
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<glide::Rows>(rows);
        state.ResumeTiming();
        copy.reset();
    }
}
BENCHMARK(FreeRows)->Unit(benchmark::kMillisecond);

// Writing this computer's file: encoding, compressing, flushing to disk and the rename.
void Write(benchmark::State& state) {
    Combined& c = combined(true);
    history::DeviceFile file;
    file.device = deviceId(0);
    file.rows = c.local;
    QTemporaryDir dir;
    for (auto _ : state) history::writeDevice(dir.path().toStdString(), file);
}
BENCHMARK(Write)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace keyglide

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    keyglide::setSystemLanguagesForTesting(QStringList{QStringLiteral("en")});
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
