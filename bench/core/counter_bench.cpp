// Presses per second through Counter::press over recorded-like typing, and the cost of reading the
// live speed. Allocations are counted with a replaced global operator new and reported per press.
#include <glide/counter.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {
std::atomic<int64_t> allocations{0};

// Out of line, so that the compiler does not pair an inlined malloc with a free it cannot see.
[[gnu::noinline]] void* allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void release(void* p) noexcept {
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace {

using glide::Counter;
using glide::Press;

const char* const english =
    "The quick brown fox jumps over the lazy dog. It's a well-known sentence; typists use it to warm up! "
    "Does it really contain every letter? Yes: all twenty-six of them, from a to z. ";
const char* const russian =
    "Съешь же ещё этих мягких французских булок, да выпей чаю. Это известная фраза: в ней есть все буквы! "
    "Правда ли, что её знает каждый? Наверное, почти каждый — по крайней мере, наборщики. ";

struct Timed {
    Press press;
    int64_t gap; // ms since the previous press
};

// Prose in two scripts as a keyboard delivers it: Shift before capitals, a typo with its backspace
// now and then, Enter after each paragraph, short pauses after sentences and a long one (past the
// idle limit) every few paragraphs.
std::vector<Timed> stream() {
    std::vector<Timed> out;
    uint32_t seed = 12345;
    auto jitter = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int64_t>((seed >> 16) % 80);
    };
    for (int paragraph = 0; paragraph < 24; ++paragraph) {
        const std::string_view text = paragraph % 2 ? russian : english;
        for (size_t i = 0, n = 0; i < text.size(); ++n) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const std::string c(text.substr(i, len));
            i += len;
            if ((lead >= 'A' && lead <= 'Z') || c == "С" || c == "Э" || c == "П" || c == "Н")
                out.push_back({Press::modifier(), 60 + jitter()});
            if (n % 41 == 40) {
                out.push_back({Press::text("x"), 90 + jitter()});
                out.push_back({Press::back(), 200 + jitter()});
            }
            const bool endOfSentence = c == "." || c == "!" || c == "?";
            out.push_back({Press::text(c), 90 + jitter() + (endOfSentence ? 600 : 0)});
        }
        out.push_back({Press::enter(), 150 + jitter()});
        out.push_back({Press::navigation(), paragraph % 6 == 5 ? 7000 : 400});
    }
    return out;
}

std::string hourKey(int64_t hour) {
    char key[64];
    const int64_t start = 1714521600 + hour * 3600;
    std::snprintf(key, sizeof key, "2024-%02d-%02d|%02d|7200|%lld|", static_cast<int>(5 + hour / 720),
                  static_cast<int>(1 + hour / 24 % 30), static_cast<int>(hour % 24),
                  static_cast<long long>(start));
    return key;
}

// Runs the stream through a Counter; the bucket moves to the next hour whenever the press clock does.
// With `retained`, the counter starts with 90 days of hour rows, as after a load.
void pressStream(benchmark::State& state, bool retained, bool hourly) {
    const std::vector<Timed> presses = stream();
    std::vector<std::string> keys;
    for (int64_t h = 0; h < 4096; ++h) keys.push_back(hourKey(h + 2160));
    Counter counter;
    if (retained)
        for (int64_t h = 0; h < 2160; ++h) counter.rows[hourKey(h)] = glide::Stats(100, 500, 600, 60000);
    counter.bucket = keys[0];
    int64_t t = 0, hour = 0;
    size_t i = 0;
    // One pass so that the rows of the first hour exist before counting starts.
    for (const auto& p : presses) counter.press(p.press, t += p.gap);

    int64_t count = 0, rowsBefore = static_cast<int64_t>(counter.rows.size());
    const int64_t before = allocations.load();
    for (auto _ : state) {
        const Timed& p = presses[i];
        if (++i == presses.size()) i = 0;
        t += p.gap;
        if (hourly && t / 3600000 != hour) {
            hour = t / 3600000;
            counter.bucket = keys[static_cast<size_t>(hour) % keys.size()];
        }
        counter.press(p.press, t);
        ++count;
    }
    const int64_t allocated = allocations.load() - before;
    state.SetItemsProcessed(count);
    state.counters["allocs_per_press"] = static_cast<double>(allocated) / static_cast<double>(count);
    state.counters["new_rows"] = static_cast<double>(static_cast<int64_t>(counter.rows.size()) - rowsBefore);
    state.counters["allocs"] = static_cast<double>(allocated);
    benchmark::DoNotOptimize(counter.total());
}

void BM_PressHourly(benchmark::State& state) {
    pressStream(state, false, true);
}
void BM_PressHourlyWith90DaysOfRows(benchmark::State& state) {
    pressStream(state, true, true);
}
void BM_PressOneHour(benchmark::State& state) {
    pressStream(state, true, false);
}
BENCHMARK(BM_PressHourly);
BENCHMARK(BM_PressHourlyWith90DaysOfRows);
BENCHMARK(BM_PressOneHour);

// live() with every second of the last minute in the window.
void BM_LiveFullMinute(benchmark::State& state) {
    Counter counter;
    int64_t t = 0;
    for (; t <= 70000; t += 150) counter.press(Press::text(t % 900 ? "a" : " "), t);
    counter.tick(t);
    if (!counter.live()) state.SkipWithError("no live speed");
    for (auto _ : state) benchmark::DoNotOptimize(counter.live());
}
BENCHMARK(BM_LiveFullMinute);

} // namespace
