// Replays generated input through the monitor (translation, recipient rule, clock step, counter,
// the one-second refresh and the periodic saves on a real database), and times refresh() over a
// large history. Settings and data go to a temporary folder.
#include "monitor/monitor.h"

#include "history/calendar.h"
#include "history/history.h"
#include "platform/system.h"
#include "testing/fakes.h"
#include "testing/replay_input_source.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace keyglide {
namespace {

using Clock = std::chrono::system_clock;

// Typing of made-up words at about 150 ms a key, with corrections, Enter, shortcuts, modifiers,
// repeats, clicks and a switch between three applications now and then: over a day of input, so
// the hour and the day change under it.
std::vector<ReplayInputSource::Event> generate(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    const char* apps[] = {"org.gnome.TextEditor", "org.kde.kate", "org.mozilla.firefox"};
    std::vector<ReplayInputSource::Event> events;
    events.reserve(count);
    int64_t time = 0;
    int word = 0;
    while (events.size() < count) {
        ReplayInputSource::Event e;
        time += 60 + static_cast<int64_t>(random() % 180);
        if (random() % 400 == 0) time += 3000 + random() % 20000; // a pause
        e.time = time;
        e.event.type = event_type::keyDown;
        e.event.keyCode = key_code::other;
        const uint32_t roll = random() % 100;
        if (roll < 80) {
            e.event.characters = std::string(1, static_cast<char>('a' + random() % 26));
            if (++word > 3 + static_cast<int>(random() % 6)) {
                e.event.characters = std::string(1, ' ');
                word = 0;
            }
        } else if (roll < 86) {
            e.event.keyCode = key_code::back;
        } else if (roll < 88) {
            e.event.keyCode = key_code::enter;
        } else if (roll < 90) {
            e.event.flags = flag::control;
            e.event.characters = std::string(1, '\x13');
        } else if (roll < 93) {
            e.event.type = event_type::flagsChanged;
            e.event.keyCode = key_code::leftShift;
            e.event.flags = (random() % 2) ? flag::leftShift : 0;
        } else if (roll < 95) {
            e.event.autorepeat = true;
            e.event.characters = std::string(1, 'e');
        } else if (roll < 96) {
            e.event.type = event_type::leftMouseDown;
        } else {
            e.event.characters = std::string("é");
        }
        if (events.size() % 2000 == 0) {
            const size_t app = (events.size() / 2000) % 3;
            e.front = FrontApplication{apps[app], static_cast<int64_t>(100 + app)};
        }
        events.push_back(std::move(e));
    }
    return events;
}

// A monitor over fakes with its own settings and database folders, in memory where the machine
// has a tmpfs: the saves run on the history queue, and their disk syncs are not what is measured.
QString scratch() {
    return QDir("/dev/shm").exists() ? "/dev/shm/keyglide-bench-XXXXXX" : QString();
}

// Today at noon: the refresh benchmark's hour of seconds stays clear of midnight, whose pruning of
// the whole history happens once a day and is not a refresh's cost.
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

struct Bench {
    QTemporaryDir folder{scratch()};
    FakePlatform fake;
    SystemZone zone;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Monitor> monitor;

    Bench() {
        setenv("XDG_CONFIG_HOME", QDir(folder.path()).filePath("config").toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", QDir(folder.path()).filePath("data").toLocal8Bit().constData(), 1);
        fake.clock.setWall(noon());
        fake.focus.setFrontmost("org.gnome.TextEditor", 100);
        settings = std::make_unique<Settings>();
        settings->setValue(settings_keys::started, true);
        settings->setValue(settings_keys::apps, true);
    }
    ~Bench() { monitor.reset(); }

    void launch(InputSource* input = nullptr) {
        Platform p = fake.platform();
        p.zone = &zone;
        if (input) p.input = input;
        monitor = std::make_unique<Monitor>(p, settings.get(), false);
    }
};

// Sets or clears TZ for one benchmark and puts it back afterwards.
class ZoneEnvironment {
public:
    explicit ZoneEnvironment(const char* tz) {
        if (const char* was = std::getenv("TZ")) m_was = was;
        if (tz)
            setenv("TZ", tz, 1);
        else
            unsetenv("TZ");
    }
    ~ZoneEnvironment() {
        if (m_was)
            setenv("TZ", m_was->c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::optional<std::string> m_was;
};

// With systemZone, TZ is unset and the zone is the /etc/localtime link, as on a desktop; without,
// TZ names the zone.
void ReplayEndToEnd(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const ZoneEnvironment tz(state.range(1) ? nullptr : "Europe/Berlin");
    const std::vector<ReplayInputSource::Event> events = generate(count, 20241218);
    int64_t keys = 0;
    size_t rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<Bench>();
        ReplayInputSource replay(&bench->fake.clock, &bench->fake.focus);
        bench->launch(&replay);
        replay.setEvents(events);
        replay.onSecond([&] { bench->monitor->refresh(); });
        state.ResumeTiming();
        replay.play();
        // Not timed: waiting for the saves, which the replay queues far faster than every 15 s.
        state.PauseTiming();
        bench->monitor->quit();
        keys = bench->monitor->counterTotal().keys;
        rows = bench->monitor->rows().size();
        bench.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.counters["ns/event"] =
        benchmark::Counter(static_cast<double>(count),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(ReplayEndToEnd)
    ->ArgsProduct({{1'000'000}, {1, 0}})
    ->ArgNames({"events", "systemZone"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A history of `count` rows over the last 90 days, with the breakdown on, in the database.
void seed(size_t count, Clock::time_point now) {
    glide::Rows rows;
    const size_t hours = 90 * 24;
    const size_t perHour = (count + hours - 1) / hours;
    for (size_t h = 0; h < hours && rows.size() < count; ++h) {
        const auto at = now - std::chrono::hours(h + 1);
        for (size_t a = 0; a < perHour && rows.size() < count; ++a)
            rows.emplace(history::bucketKey(history::Date(at), "org.example.app" + std::to_string(a)),
                         glide::Stats(3, 20, 25, 4000));
    }
    history::History store;
    store.load();
    store.save(rows);
}

// One refresh a second, with an application frontmost; with `typing`, a key press before each;
// with `held`, a view keeps the rows it was last shown (sharedRows()) across the refresh, as a
// report on screen does.
void Refresh(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const bool typing = state.range(1) != 0;
    const bool held = state.range(2) != 0;
    std::shared_ptr<const glide::Rows> view;
    Bench bench;
    seed(count, bench.fake.clock.now());
    bench.launch();
    if (bench.monitor->rows().size() < count) state.SkipWithError("history not loaded");
    KeyEvent key;
    key.type = event_type::keyDown;
    key.keyCode = key_code::other;
    key.characters = "a";
    for (auto _ : state) {
        state.PauseTiming();
        // A second passes: the last save, if any, has long finished.
        bench.monitor->history()->drain();
        bench.fake.clock.advance(1000);
        if (typing) bench.fake.input.feed(key);
        // The view shows what the last refresh published, and keeps it.
        if (held) view = bench.monitor->sharedRows();
        state.ResumeTiming();
        bench.monitor->refresh();
    }
    view.reset();
    bench.monitor->quit();
    state.counters["rows"] = static_cast<double>(bench.monitor->rows().size());
}
BENCHMARK(Refresh)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}, {0, 1}})
    ->ArgNames({"rows", "typing", "held"})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

// The periodic save as the monitor runs it: flush() on the main thread, then the job it queued
// on the history queue up to its commit. With `changed`, one key press went into one row since the
// last save; without, nothing changed.
void SaveJob(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const bool changed = state.range(1) != 0;
    Bench bench;
    seed(count, bench.fake.clock.now());
    bench.launch();
    bench.monitor->history()->drain();
    if (bench.monitor->rows().size() < count) state.SkipWithError("history not loaded");
    std::atomic<int64_t> writes{0}, transactions{0};
    bench.monitor->history()->observeStatements([&](std::string_view sql) {
        if (sql.starts_with("INSERT")) ++writes;
        if (sql.starts_with("BEGIN")) ++transactions;
    });
    KeyEvent key;
    key.type = event_type::keyDown;
    key.keyCode = key_code::other;
    key.characters = "a";
    for (auto _ : state) {
        state.PauseTiming();
        bench.fake.clock.advance(200);
        if (changed) bench.fake.input.feed(key);
        state.ResumeTiming();
        bench.monitor->flush();
        bench.monitor->history()->drain();
    }
    bench.monitor->history()->observeStatements({});
    state.counters["writes/save"] = static_cast<double>(writes) / static_cast<double>(state.iterations());
    state.counters["transactions/save"] =
        static_cast<double>(transactions) / static_cast<double>(state.iterations());
}
BENCHMARK(SaveJob)
    ->ArgsProduct({{100'000}, {1, 0}})
    ->ArgNames({"rows", "changed"})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// Once a day (and when the user shortens the period): the history pruned, republished and handed
// to the history queue. With a day passing before each, the oldest day's rows go (a 90th of
// them); without, nothing is old enough to go.
void ApplyRetention(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    const bool dayPasses = state.range(1) != 0;
    Bench bench;
    seed(count, bench.fake.clock.now());
    bench.launch();
    // The launch's own pruning queued a save of the snapshot; the runs start without it.
    bench.monitor->history()->drain();
    const size_t before = bench.monitor->rows().size();
    for (auto _ : state) {
        state.PauseTiming();
        if (dayPasses) bench.fake.clock.advance(24 * 3600 * 1000);
        state.ResumeTiming();
        bench.monitor->applyRetention();
        state.PauseTiming();
        bench.monitor->history()->drain();
        state.ResumeTiming();
    }
    state.counters["dropped/run"] =
        static_cast<double>(before - bench.monitor->rows().size()) / static_cast<double>(state.iterations());
}
BENCHMARK(ApplyRetention)
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->ArgNames({"rows", "dayPasses"})
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Resident memory of a fresh process that starts a monitor over the database in XDG_DATA_HOME
// and lets its first save finish: kB, from /proc/self/status.
int64_t residentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field)) return std::strtoll(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

int residentChild() {
    FakePlatform fake;
    SystemZone zone;
    fake.clock.setWall(noon());
    fake.focus.setFrontmost("org.gnome.TextEditor", 100);
    Settings settings;
    Platform p = fake.platform();
    p.zone = &zone;
    auto monitor = std::make_unique<Monitor>(p, &settings, false);
    monitor->history()->drain();
    std::printf("%lld %lld %zu\n", static_cast<long long>(residentKb("VmRSS:")),
                static_cast<long long>(residentKb("VmHWM:")), monitor->rows().size());
    return 0;
}

// Runs this program as residentChild() in the environment of `bench`; its steady and peak kB.
std::pair<int64_t, int64_t> residentOf(size_t rows) {
    Bench bench;
    if (rows) seed(rows, bench.fake.clock.now());
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--resident"});
    child.waitForFinished(-1);
    long long steady = -1, peak = -1;
    size_t loaded = 0;
    if (std::sscanf(child.readAllStandardOutput().constData(), "%lld %lld %zu", &steady, &peak, &loaded) !=
            3 ||
        loaded < rows)
        return {-1, -1};
    return {steady, peak};
}

// Memory per row beyond the program with an empty history, each measured in a fresh process.
void Resident(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::pair<int64_t, int64_t> empty, full;
    for (auto _ : state) {
        empty = residentOf(0);
        full = residentOf(count);
    }
    if (empty.first < 0 || full.first < 0) state.SkipWithError("child failed");
    state.counters["bytes/row"] = double(full.first - empty.first) * 1024.0 / double(count);
    state.counters["peak bytes/row"] = double(full.second - empty.second) * 1024.0 / double(count);
    state.counters["empty MB"] = double(empty.first) / 1024.0;
}
BENCHMARK(Resident)->Arg(100'000)->ArgName("rows")->Iterations(1)->Unit(benchmark::kMillisecond);

// A deep copy of the rows, for comparison: what publishing by copy would cost every second.
void CopyRows(benchmark::State& state) {
    glide::Rows rows;
    for (int64_t i = 0; i < state.range(0); ++i)
        rows.emplace("2024-03-05|14|3600|1709643600|org.example.app" + std::to_string(i),
                     glide::Stats(3, 20, 25, 4000));
    for (auto _ : state) {
        glide::Rows copy = rows;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(CopyRows)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace keyglide

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::string_view(argv[1]) == "--resident") return keyglide::residentChild();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
