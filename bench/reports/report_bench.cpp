// The report over a history of 100 000 rows split by application (90 days × 24 hours × 46
// applications): its figures for a day, 7 and 30 days, the application list, the bar labels,
// the chart's painting, and the view's refresh with and without new rows; and the first key after
// start with an hour of typing after it, over 100 000 and 1 000 000 rows.
#include "reports/bar_chart.h"
#include "reports/menu_label.h"
#include "reports/report.h"
#include "reports/report_data.h"

#include "history/calendar.h"
#include "history/history.h"
#include "monitor/monitor.h"
#include "platform/system.h"
#include "testing/fakes.h"
#include "ui/texts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace keyglide {
namespace {

using Clock = std::chrono::system_clock;

constexpr int days = 90;
constexpr int apps = 46;

Clock::time_point noon() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = 12;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&local));
}

QDateTime dateOf(Clock::time_point at) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::floor<std::chrono::milliseconds>(at).time_since_epoch().count());
}

// Every hour of the last 90 days up to `now`, each with `perHour` applications.
glide::Rows history(Clock::time_point now, int perHour = apps) {
    glide::Rows rows;
    for (int h = 0; h < days * 24; ++h) {
        const auto at = now - std::chrono::hours(h);
        for (int a = 0; a < perHour; ++a) {
            glide::Stats stats(h % 300 + a, h % 1500 + 100, h % 1800 + 120, h % 3600000 + 1000);
            stats.back = h % 97;
            stats.marks[0] = a;
            rows.emplace(history::bucketKey(history::Date(at), "org.example.App" + std::to_string(a)), stats);
        }
    }
    // Made again in key order, as the history's load builds the monitor's map: its nodes then lie
    // in memory in the order a report walks them.
    glide::Rows ordered;
    for (auto& row : rows) ordered.emplace_hint(ordered.end(), row);
    return ordered;
}

std::shared_ptr<const glide::Rows> shared() {
    static const auto rows = std::make_shared<const glide::Rows>(history(noon()));
    return rows;
}

// The figures over the map as the history's load builds it (in key order in memory), or over a
// copy of it, as the monitor publishes the rows while a view holds the ones before.
void Compute(benchmark::State& state) {
    const auto rows = state.range(1) ? std::make_shared<const glide::Rows>(*shared()) : shared();
    const QDateTime date = dateOf(noon());
    int64_t words = 0;
    for (auto _ : state) {
        const ReportData data(rows, false, true, date, state.range(0));
        words = data.total().words;
        benchmark::DoNotOptimize(data.bars().data());
    }
    state.counters["rows"] = static_cast<double>(rows->size());
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(Compute)
    ->ArgNames({"span", "copy"})
    ->ArgsProduct({{1, 7, 30}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The activity page's list: the scope summed by application.
void Apps(benchmark::State& state) {
    const ReportData data(shared(), false, true, dateOf(noon()), state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(data.apps());
}
BENCHMARK(Apps)->ArgName("span")->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

// Every bar's label, as the chart takes them with new figures.
void Labels(benchmark::State& state) {
    const ReportData data(shared(), false, true, dateOf(noon()), state.range(0));
    for (auto _ : state)
        for (int64_t i = 0; i < static_cast<int64_t>(data.bars().size()); ++i)
            benchmark::DoNotOptimize(data.label(i));
}
BENCHMARK(Labels)->ArgName("span")->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

void DemoRows(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(demoRows(noon(), state.range(0)));
}
BENCHMARK(DemoRows)->ArgName("span")->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

// One repaint of the chart at the report's width, on a screen of device pixel ratio 1 or 2: the
// whole chart, or the two bars whose highlight a move of the pointer changes.
void PaintChart(benchmark::State& state) {
    const ReportData data(shared(), false, true, dateOf(noon()), state.range(0));
    ChartContent content;
    content.bars = data.bars();
    for (int64_t i = 0; i < static_cast<int64_t>(content.bars.size()); ++i)
        content.labels.append(data.label(i));
    content.axisMarks = data.axisMarks();
    content.focus = data.focus();
    const qreal dpr = static_cast<qreal>(state.range(1));
    QImage image(QSize(566, 175) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    const QFont font = QApplication::font();
    // With `hover`, only what the pointer's move from one bar to the next repaints: their slots.
    const bool hover = state.range(2) != 0;
    const ChartLayout layout(content, QSizeF(566, 175), font);
    const QRegion changed =
        QRegion(layout.slot(content.focus).toAlignedRect()) |
        QRegion(layout.slot((content.focus + 1) % static_cast<int64_t>(content.bars.size())).toAlignedRect());
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        if (hover) painter.setClipRegion(changed);
        paintChart(painter, content, QSizeF(566, 175), font,
                   ChartColors{QColor(3, 107, 99), Qt::white, Qt::gray, Qt::lightGray});
    }
}
BENCHMARK(PaintChart)
    ->ArgNames({"span", "dpr", "hover"})
    ->ArgsProduct({{1, 30}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The tray's icon drawn for a new figure, as each second of typing that changes the live speed
// draws it: every size a panel may ask for, at device pixel ratio 1 or 2. The figures go round
// two and three digits and a compact thousand.
void TrayIcon(benchmark::State& state) {
    const qreal dpr = static_cast<qreal>(state.range(0));
    const glide::Stats none;
    int64_t speed = 40;
    for (auto _ : state) {
        speed = speed >= 1300 ? 40 : speed + 37;
        const MenuLabel label = menuLabel(QStringLiteral("tracking"), speed, none, 0);
        benchmark::DoNotOptimize(trayIcon(label, true, dpr));
    }
}
BENCHMARK(TrayIcon)->ArgName("dpr")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The report view over a monitor with the whole history: the once-a-second refresh when no row
// changed, and when a key press changed one, on either page.
void Refresh(benchmark::State& state) {
    const bool typing = state.range(0) != 0;
    QTemporaryDir folder(QDir("/dev/shm").exists() ? "/dev/shm/keyglide-bench-XXXXXX" : QString());
    setenv("XDG_CONFIG_HOME", QDir(folder.path()).filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toLocal8Bit().constData(), 1);
    {
        history::History store;
        store.load();
        store.save(*shared());
    }
    FakePlatform fake;
    SystemZone zone;
    fake.clock.setWall(noon() + std::chrono::minutes(1));
    fake.focus.setFrontmost("org.example.App1", 100);
    Settings settings;
    settings.setValue(settings_keys::started, true);
    settings.setValue(settings_keys::apps, true);
    Platform platform = fake.platform();
    platform.zone = &zone;
    Monitor monitor(platform, &settings, false);
    monitor.setPage(state.range(1) ? DashboardPage::activity : DashboardPage::overview);
    Report report(monitor, dateOf(fake.clock.now()), state.range(2));
    report.resize(566, report.sizeHint().height());
    KeyEvent key;
    key.type = event_type::keyDown;
    key.keyCode = key_code::other;
    key.characters = "a";
    for (auto _ : state) {
        state.PauseTiming();
        monitor.history()->drain();
        fake.clock.advance(1000);
        if (typing) fake.input.feed(key);
        monitor.refresh();
        monitor.history()->drain(); // a save it queued does not run beside the timed part
        state.ResumeTiming();
        report.refresh();
    }
    monitor.quit();
    state.counters["rows"] = static_cast<double>(monitor.rows().size());
}
BENCHMARK(Refresh)
    ->ArgNames({"typing", "page", "span"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 30}})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

int64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The first key after start, over a history of `rows` rows (90 days, every hour, as many
// applications an hour as that takes), with today's report on screen or with no view at all (the
// program in the tray): the main thread's work from the key to the report showing it, that is the
// monitor's publish and the report's refresh. Then an hour of typing, a key a second and a word
// every five, in one application: its work per second, and how far the resident memory grew over
// the hour from before the first key.
void FirstKey(benchmark::State& state) {
    const int64_t count = state.range(0);
    const bool shown = state.range(1) != 0;
    const int perHour = static_cast<int>((count + days * 24 - 1) / (days * 24));
    QTemporaryDir folder(QDir("/dev/shm").exists() ? "/dev/shm/keyglide-bench-XXXXXX" : QString());
    setenv("XDG_CONFIG_HOME", QDir(folder.path()).filePath("config").toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toLocal8Bit().constData(), 1);
    {
        history::History store;
        store.load();
        store.save(history(noon(), perHour));
    }
    FakePlatform fake;
    SystemZone zone;
    fake.clock.setWall(noon() + std::chrono::minutes(1));
    fake.focus.setFrontmost("org.example.App1", 100);
    Settings settings;
    settings.setValue(settings_keys::started, true);
    settings.setValue(settings_keys::apps, true);
    Platform platform = fake.platform();
    platform.zone = &zone;
    Monitor monitor(platform, &settings, false);
    std::unique_ptr<Report> report;
    if (shown) {
        report = std::make_unique<Report>(monitor, dateOf(fake.clock.now()), 1);
        report->resize(566, report->sizeHint().height());
        report->show();
    }
    KeyEvent letter;
    letter.type = event_type::keyDown;
    letter.keyCode = key_code::other;
    letter.characters = "a";
    KeyEvent space = letter;
    space.characters = " ";
    // The start settles: its first refreshes and saves are done.
    for (int i = 0; i < 3; ++i) {
        fake.clock.advance(1000);
        monitor.refresh();
        QApplication::processEvents();
    }
    monitor.history()->drain();
    const int64_t before = residentBytes();
    auto second = [&](int64_t i) {
        fake.clock.advance(1000);
        fake.input.feed(i % 5 == 4 ? space : letter);
        monitor.refresh();
        if (report) report->refresh();
    };
    double firstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        second(0);
        firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(firstMs / 1000);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 1; i < 3600; ++i) {
        second(i);
        // The saves run on their own thread, as in the program; they do not pile up here.
        if (i % 15 == 0) monitor.history()->drain();
    }
    const double hourMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    monitor.history()->drain();
    QApplication::processEvents();
    state.counters["first key ms"] = firstMs;
    state.counters["ms/s"] = hourMs / 3599;
    state.counters["RSS grown KiB"] = static_cast<double>(residentBytes() - before) / 1024;
    state.counters["rows"] = static_cast<double>(monitor.rows().size());
    monitor.quit();
}
BENCHMARK(FirstKey)
    ->ArgNames({"rows", "shown"})
    ->ArgsProduct({{100'000, 1'000'000}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
