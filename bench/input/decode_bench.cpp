// One million recorded input_event records through decoding, xkbcommon and compose to the
// monitor's events, against the floor of only reading the records.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "platform/evdev/evdev_decoder.h"
#include "platform/evdev/evdev_keymap.h"
#include "testing/evemu_stream.h"

using namespace keyglide;

namespace {

constexpr size_t recordCount = 1'000'000;

// The recording repeated until it holds a million records.
std::vector<input_event> stream(const char* file) {
    std::ifstream in(std::string(KEYGLIDE_TEST_DATA) + "/evdev/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<input_event> recording = parseEvemuEvents(text.str());
    std::vector<input_event> records;
    records.reserve(recordCount);
    while (!recording.empty() && records.size() < recordCount)
        for (const auto& e : recording)
            if (records.size() < recordCount) records.push_back(e);
    return records;
}

void readOnly(benchmark::State& state) {
    std::vector<input_event> records = stream("us-typing.evemu");
    for (auto _ : state) {
        int64_t sum = 0;
        for (const input_event& e : records) sum += e.type + e.code + e.value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
}

void decode(benchmark::State& state, const char* file, const char* layout) {
    XkbContextPtr context = quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    XkbComposeTablePtr compose(
        xkb_compose_table_new_from_locale(context.get(), "C.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS));
    XkbKeymapPtr keymap = keymapFromNames(context.get(), {"evdev", "pc105", layout, "", ""});
    if (!keymap || !compose) {
        state.SkipWithError("keymap or compose table missing");
        return;
    }
    std::vector<input_event> records = stream(file);
    XkbTranslator translator(compose.get());
    translator.setKeymap(keymap.get());
    EvdevDecoder decoder(translator, 1, false);
    int64_t events = 0;
    const EvdevDecoder::Sink sink = [&](const KeyEvent& e) {
        benchmark::DoNotOptimize(e.characters.data());
        ++events;
    };
    for (auto _ : state)
        for (const input_event& e : records) decoder.feed(e, sink);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
    state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(readOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, us_typing, "us-typing.evemu", "us")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, fr_dead_keys, "fr-dead-keys.evemu", "fr")->Unit(benchmark::kMillisecond);
