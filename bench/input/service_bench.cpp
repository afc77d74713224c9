// One million recorded input_event records to the counter, as the session counts them from its
// own devices and as it counts them through the input service: decoded there, classified, framed,
// written to a Unix socket, read back, turned into key events with the class's stand-ins. Against
// the floor of only reading the records.

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

#include <glide/counter.h>

#include "platform/evdev/evdev_decoder.h"
#include "platform/evdev/evdev_keymap.h"
#include "platform/service/input_protocol.h"
#include "platform/translation.h"
#include "testing/evemu_stream.h"

using namespace keyglide;
namespace proto = keyglide::input_protocol;

namespace {

constexpr size_t recordCount = 1'000'000;
// Records decoded before what they made is read back: about what one wake-up of the service reads.
constexpr size_t batch = 64;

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

struct Keyboard {
    Keyboard() {
        context = quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        compose.reset(
            xkb_compose_table_new_from_locale(context.get(), "C.UTF-8", XKB_COMPOSE_COMPILE_NO_FLAGS));
        keymap = keymapFromNames(context.get(), {"evdev", "pc105", "us", "", ""});
    }
    XkbContextPtr context;
    XkbComposeTablePtr compose;
    XkbKeymapPtr keymap;
};

void count(glide::Counter& counter, const KeyEvent& e, int64_t& t) {
    if (e.type == event_type::keyDown && !e.autorepeat) counter.press(translate(e), t += 100);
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

void ownDevices(benchmark::State& state) {
    Keyboard k;
    std::vector<input_event> records = stream("us-typing.evemu");
    XkbTranslator translator(k.compose.get());
    translator.setKeymap(k.keymap.get());
    EvdevDecoder decoder(translator, 1, false);
    glide::Counter counter;
    int64_t t = 0;
    const EvdevDecoder::Sink sink = [&](const KeyEvent& e) { count(counter, e, t); };
    for (auto _ : state)
        for (const input_event& e : records) decoder.feed(e, sink);
    benchmark::DoNotOptimize(counter.total());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
}

void throughTheService(benchmark::State& state) {
    Keyboard k;
    std::vector<input_event> records = stream("us-typing.evemu");
    XkbTranslator translator(k.compose.get());
    translator.setKeymap(k.keymap.get());
    EvdevDecoder decoder(translator, 1, false);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    glide::Counter counter;
    proto::FrameReader reader;
    std::string out;
    char buffer[65536];
    int64_t t = 0;
    const EvdevDecoder::Sink sink = [&](const KeyEvent& e) {
        out += proto::eventFrame(proto::classEvent(e));
    };
    for (auto _ : state) {
        for (size_t at = 0; at < records.size(); at += batch) {
            for (size_t i = at; i < std::min(at + batch, records.size()); ++i) decoder.feed(records[i], sink);
            if (out.empty()) continue;
            (void)::send(pair[0], out.data(), out.size(), MSG_NOSIGNAL);
            out.clear();
            ssize_t n = ::recv(pair[1], buffer, sizeof buffer, 0);
            if (n > 0) reader.append(buffer, static_cast<size_t>(n));
            while (auto f = reader.next())
                if (auto e = proto::decodeEvent(f->payload)) count(counter, proto::keyEvent(*e), t);
        }
    }
    benchmark::DoNotOptimize(counter.total());
    ::close(pair[0]);
    ::close(pair[1]);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records.size()));
}

} // namespace

BENCHMARK(readOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ownDevices)->Unit(benchmark::kMillisecond);
BENCHMARK(throughTheService)->Unit(benchmark::kMillisecond);
