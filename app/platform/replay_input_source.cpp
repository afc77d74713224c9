#include "replay_input_source.h"

#include <nlohmann/json.hpp>

#include <fstream>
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
            Event e;
            e.time = j.at("time").get<int64_t>();
            if (e.time < previous) throw BadRecording(number, "time goes backwards");
            previous = e.time;
            e.event.type = j.at("type").get<uint32_t>();
            e.event.keyCode = j.value("key", int64_t{0});
            e.event.flags = j.value("flags", uint64_t{0});
            e.event.autorepeat = j.value("repeat", false);
            e.event.sourceState = j.value("source", int64_t{0});
            e.event.targetPid = j.value("pid", int64_t{0});
            e.event.characters = j.value("chars", std::string());
            if (j.contains("app")) {
                if (j["app"].is_null()) {
                    e.frontGone = true;
                } else {
                    e.front = FrontApplication{j["app"].get<std::string>(), j.value("appPid", int64_t{0})};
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
    while (m_at < e.time) {
        int64_t next = std::min(e.time, (m_at / 1000 + 1) * 1000);
        if (m_clock) m_clock->advance(next - m_at);
        m_at = next;
        if (m_at % 1000 == 0 && m_tick) m_tick();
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
