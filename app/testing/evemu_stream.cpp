#include "evemu_stream.h"

#include <charconv>

namespace keyglide {

namespace {

std::string_view nextField(std::string_view& line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return line = {};
    line.remove_prefix(start);
    size_t end = line.find_first_of(" \t");
    std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    return field;
}

template <typename T> bool parse(std::string_view field, T& out, int base) {
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), out, base);
    return ec == std::errc() && ptr == field.data() + field.size();
}

} // namespace

std::vector<input_event> parseEvemuEvents(std::string_view text) {
    std::vector<input_event> events;
    while (!text.empty()) {
        size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (nextField(line) != "E:") continue;
        std::string_view time = nextField(line);
        size_t dot = time.find('.');
        input_event event{};
        long sec = 0, usec = 0;
        if (dot == std::string_view::npos || !parse(time.substr(0, dot), sec, 10) ||
            !parse(time.substr(dot + 1), usec, 10))
            continue;
        if (!parse(nextField(line), event.type, 16) || !parse(nextField(line), event.code, 16) ||
            !parse(nextField(line), event.value, 10))
            continue;
        event.input_event_sec = sec;
        event.input_event_usec = usec;
        events.push_back(event);
    }
    return events;
}

} // namespace keyglide
