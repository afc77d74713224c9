#include "replay_input_source.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>

namespace keyglide {

ReplayInputSource::ReplayInputSource(ManualClock* clock, FakeFocus* focus) : m_clock(clock), m_focus(focus) {}

bool ReplayInputSource::attach(Handler handler) {
    m_handler = std::move(handler);
    return true;
}

void ReplayInputSource::detach() {
    m_handler = nullptr;
}

namespace {

// Recording times up to about 31 years: the clock's wall time in nanoseconds has room for them.
constexpr int64_t maxTime = 1'000'000'000'000;
// A pause is played second by second for its first minute, where the monitor's idle rules act, and
// the rest in one step with one tick, which is all that the ticks between would show.
constexpr int64_t tickedPause = 60'000;

// A whole number in [min, max], or `fallback` when the field is absent. A number of another form
// (1e300, 2.5) is refused: converting it would be undefined, or would silently change it.
int64_t whole(const nlohmann::json& j, const char* name, size_t line, int64_t min, int64_t max,
              std::optional<int64_t> fallback) {
    const auto it = j.find(name);
    if (it == j.end()) {
        if (fallback) return *fallback;
        throw ReplayInputSource::BadRecording(line, std::string("no \"") + name + "\"");
    }
    bool inRange = false;
    int64_t value = 0;
    if (it->is_number_unsigned()) {
        const auto n = it->get<uint64_t>();
        inRange = n <= static_cast<uint64_t>(max);
        value = inRange ? static_cast<int64_t>(n) : 0;
    } else if (it->is_number_integer()) {
        value = it->get<int64_t>();
        inRange = true;
    }
    if (!inRange || value < min || value > max)
        throw ReplayInputSource::BadRecording(line, std::string("\"") + name +
                                                        "\" is not a whole number from " +
                                                        std::to_string(min) + " to " + std::to_string(max));
    return value;
}

uint64_t flags(const nlohmann::json& j, size_t line) {
    const auto it = j.find("flags");
    if (it == j.end()) return 0;
    if (it->is_number_unsigned()) return it->get<uint64_t>();
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return static_cast<uint64_t>(it->get<int64_t>());
    throw ReplayInputSource::BadRecording(line, "\"flags\" is not a whole number from 0 to 2^64 - 1");
}

} // namespace

std::vector<ReplayInputSource::Event> ReplayInputSource::parse(const std::string& text) {
    std::vector<Event> events;
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    int64_t previous = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) throw BadRecording(number, "not a JSON object");
        try {
            constexpr int64_t least = std::numeric_limits<int64_t>::min();
            constexpr int64_t most = std::numeric_limits<int64_t>::max();
            Event e;
            e.time = whole(j, "time", number, 0, maxTime, std::nullopt);
            if (e.time < previous) throw BadRecording(number, "time goes backwards");
            previous = e.time;
            e.event.type = static_cast<uint32_t>(whole(j, "type", number, 0, UINT32_MAX, std::nullopt));
            e.event.keyCode = whole(j, "key", number, least, most, 0);
            e.event.flags = flags(j, number);
            e.event.autorepeat = j.value("repeat", false);
            e.event.sourceState = whole(j, "source", number, least, most, 0);
            e.event.targetPid = whole(j, "pid", number, least, most, 0);
            e.event.characters = j.value("chars", std::string());
            if (j.contains("app")) {
                if (j["app"].is_null()) {
                    e.frontGone = true;
                } else {
                    e.front = FrontApplication{j["app"].get<std::string>(),
                                               whole(j, "appPid", number, least, most, 0)};
                }
            }
            events.push_back(std::move(e));
        } catch (const nlohmann::json::exception& error) {
            throw BadRecording(number, error.what());
        }
    }
    return events;
}

std::vector<ReplayInputSource::Event> ReplayInputSource::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BadRecording(0, "cannot open " + path);
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

void ReplayInputSource::setEvents(std::vector<Event> events) {
    m_events = std::move(events);
    m_next = 0;
    m_at = 0;
}

bool ReplayInputSource::step() {
    if (m_next >= m_events.size()) return false;
    const Event& e = m_events[m_next++];
    // The seconds in between pass first, each with its timer tick.
    const int64_t ticked = std::min(e.time, m_at + tickedPause);
    while (m_at < ticked) {
        int64_t next = std::min(ticked, (m_at / 1000 + 1) * 1000);
        if (m_clock) m_clock->advance(next - m_at);
        m_at = next;
        if (m_at % 1000 == 0 && m_tick) m_tick();
    }
    if (const int64_t second = e.time / 1000 * 1000; second > m_at) {
        if (m_clock) m_clock->advance(second - m_at);
        m_at = second;
        if (m_tick) m_tick();
    }
    if (m_at < e.time) {
        if (m_clock) m_clock->advance(e.time - m_at);
        m_at = e.time;
    }
    if (m_focus) {
        if (e.frontGone)
            m_focus->setFrontmost(std::nullopt);
        else if (e.front)
            m_focus->setFrontmost(*e.front);
    }
    if (m_handler) {
        Handler handler = m_handler; // the handler may detach this source
        handler(e.event);
    }
    return true;
}

void ReplayInputSource::play() {
    while (step()) {
    }
}

} // namespace keyglide
