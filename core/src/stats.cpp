#include <glide/stats.h>

#include <glide/errors.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

namespace glide {

namespace {

constexpr int64_t speedMinimum = 10000;

// Counting never gets near the limits; saturate so that absurd records stay defined behaviour.
int64_t scaled(int64_t count, int64_t factor) {
    int64_t out;
    if (__builtin_mul_overflow(count, factor, &out))
        return (count < 0) != (factor < 0) ? std::numeric_limits<int64_t>::min()
                                           : std::numeric_limits<int64_t>::max();
    return out;
}

int64_t roundedAway(double value) {
    // std::round takes halves away from zero.
    const double r = std::round(value);
    if (r >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

const char* const fieldNames[] = {"words",   "chars", "keys",      "ms",     "back",
                                  "forward", "mods",  "shortcuts", "symbols"};

int64_t integer(const nlohmann::json& value, const char* what) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw DecodingError(std::string(what) + ": integer out of range");
        return static_cast<int64_t>(u);
    }
    if (!value.is_number_integer()) throw DecodingError(std::string(what) + ": expected an integer");
    return value.get<int64_t>();
}

} // namespace

Stats::Stats(int64_t words_, int64_t chars_, int64_t keys_, int64_t ms_)
    : words(words_), chars(chars_), keys(keys_), ms(ms_) {}

Stats& Stats::operator+=(const Stats& other) {
    words = saturatedSum(words, other.words);
    chars = saturatedSum(chars, other.chars);
    keys = saturatedSum(keys, other.keys);
    ms = saturatedSum(ms, other.ms);
    back = saturatedSum(back, other.back);
    forward = saturatedSum(forward, other.forward);
    mods = saturatedSum(mods, other.mods);
    shortcuts = saturatedSum(shortcuts, other.shortcuts);
    symbols = saturatedSum(symbols, other.symbols);
    if (other.marks.size() < marks.size()) marks.resize(other.marks.size());
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = saturatedSum(marks[i], other.marks[i]);
    return *this;
}

std::optional<int64_t> Stats::rate(int64_t count, int64_t minimum) const {
    if (ms < minimum || ms <= 0) return std::nullopt;
    return roundedAway(static_cast<double>(count) * 1000.0 / static_cast<double>(ms));
}

std::optional<int64_t> Stats::actual() const {
    return rate(scaled(words, 60), speedMinimum);
}

std::optional<int64_t> Stats::wpm() const {
    return rate(scaled(chars, 12), speedMinimum);
}

std::optional<int64_t> Stats::cpm() const {
    return rate(scaled(chars, 60), speedMinimum);
}

std::string Stats::toJSON() const {
    nlohmann::ordered_json out;
    const int64_t values[] = {words, chars, keys, ms, back, forward, mods, shortcuts, symbols};
    for (size_t i = 0; i < std::size(fieldNames); ++i) out[fieldNames[i]] = values[i];
    out["marks"] = std::vector<int64_t>(marks.begin(), marks.end());
    return out.dump();
}

Stats Stats::fromJSON(std::string_view text) {
    nlohmann::json in = nlohmann::json::parse(text, nullptr, false);
    if (in.is_discarded()) throw DecodingError("not JSON");
    if (!in.is_object()) throw DecodingError("expected an object");
    Stats out;
    int64_t* const targets[] = {&out.words,   &out.chars, &out.keys,      &out.ms,     &out.back,
                                &out.forward, &out.mods,  &out.shortcuts, &out.symbols};
    for (size_t i = 0; i < std::size(fieldNames); ++i) {
        const auto found = in.find(fieldNames[i]);
        if (found == in.end()) throw DecodingError(std::string("missing key ") + fieldNames[i]);
        *targets[i] = integer(*found, fieldNames[i]);
    }
    const auto marks = in.find("marks");
    if (marks == in.end()) throw DecodingError("missing key marks");
    if (!marks->is_array()) throw DecodingError("marks: expected an array");
    out.marks.clear();
    out.marks.reserve(marks->size());
    for (const auto& entry : *marks) out.marks.push_back(integer(entry, "marks"));
    return out;
}

} // namespace glide
