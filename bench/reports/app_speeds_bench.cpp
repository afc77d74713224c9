// The activity page's application list over a history of 100 000 rows split by application (2000
// hours × 50 applications, the last 83 days): the figures of the last 30 days, their sort, and
// one application's speed by hour.
#include "reports/app_speeds.h"

#include "history/calendar.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace keyglide {
namespace {

using Clock = std::chrono::system_clock;

constexpr int hours = 2000;
constexpr int apps = 50;

std::shared_ptr<const glide::Rows> history() {
    static const std::shared_ptr<const glide::Rows> rows = [] {
        glide::Rows made;
        const auto now = Clock::now();
        for (int h = 0; h < hours; ++h)
            for (int a = 0; a < apps; ++a) {
                glide::Stats stats(h % 300 + a, h % 1500 + 100, h % 1800 + 120, h % 3600000 + 1000);
                stats.back = h % 97;
                stats.forward = a % 3;
                made.emplace(history::bucketKey(history::Date(now - std::chrono::hours(h)),
                                                "org.example.App" + std::to_string(a)),
                             stats);
            }
        // In key order, as a load builds the map.
        glide::Rows ordered;
        for (auto& row : made) ordered.emplace_hint(ordered.end(), row);
        return std::make_shared<const glide::Rows>(std::move(ordered));
    }();
    return rows;
}

void BM_AppList30Days(benchmark::State& state) {
    const ReportData data(history(), false, true, QDateTime::currentDateTime(), 30);
    for (auto _ : state) {
        std::vector<AppSpeed> list = appSpeeds(data.scope());
        sortApps(list, AppOrder::speed);
        benchmark::DoNotOptimize(list);
    }
    state.counters["rows"] = static_cast<double>(std::ranges::distance(data.scope()));
}
BENCHMARK(BM_AppList30Days)->Unit(benchmark::kMillisecond);

void BM_AppHourly30Days(benchmark::State& state) {
    const ReportData data(history(), false, true, QDateTime::currentDateTime(), 30);
    for (auto _ : state) benchmark::DoNotOptimize(hourlySpeeds(data.scope(), "org.example.App7"));
}
BENCHMARK(BM_AppHourly30Days)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace keyglide

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
