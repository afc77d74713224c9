#include "glide/training_log.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "glide/zone.h"

namespace glide {

namespace {

using nlohmann::json;

struct Unreadable {};

const json& member(const json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) throw Unreadable{};
    return *it;
}

int64_t integer(const json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            throw Unreadable{};
        return static_cast<int64_t>(value.get<uint64_t>());
    }
    if (!value.is_number_integer()) throw Unreadable{};
    return value.get<int64_t>();
}

std::string text(const json& value) {
    if (!value.is_string()) throw Unreadable{};
    return value.get<std::string>();
}

const json& array(const json& value) {
    if (!value.is_array()) throw Unreadable{};
    return value;
}

TrainingLog::Score score(const json& value) {
    if (!value.is_object()) throw Unreadable{};
    TrainingLog::Score out;
    out.day = integer(member(value, "day"));
    out.mode = text(member(value, "mode"));
    out.speed = integer(member(value, "speed"));
    out.accuracy = integer(member(value, "accuracy"));
    out.points = integer(member(value, "points"));
    return out;
}

TrainingLog decode(const std::string& bytes) {
    json root = json::parse(bytes, nullptr, false);
    if (!root.is_object()) throw Unreadable{};
    TrainingLog log;
    for (const auto& entry : array(member(root, "recent"))) log.recent.push_back(score(entry));
    const json& best = member(root, "best");
    if (!best.is_object()) throw Unreadable{};
    for (const auto& [mode, speed] : best.items()) log.best[mode] = integer(speed);
    log.xp = integer(member(root, "xp"));
    log.streak = integer(member(root, "streak"));
    if (auto it = root.find("lastDaily"); it != root.end() && !it->is_null()) log.lastDaily = integer(*it);
    for (const auto& badge : array(member(root, "badges"))) log.badges.push_back(text(badge));
    return log;
}

// Stored values come from outside: counts that reached the top stay there.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

// `day` is the day after `last`.
bool dayAfter(std::optional<int64_t> last, int64_t day) {
    return last && *last != std::numeric_limits<int64_t>::max() && *last + 1 == day;
}

std::string encode(const TrainingLog& log) {
    using nlohmann::ordered_json;
    ordered_json recent = ordered_json::array();
    for (const auto& s : log.recent)
        recent.push_back(ordered_json{{"day", s.day},
                                      {"mode", s.mode},
                                      {"speed", s.speed},
                                      {"accuracy", s.accuracy},
                                      {"points", s.points}});
    ordered_json best = ordered_json::object();
    for (const auto& [mode, speed] : log.best) best[mode] = speed;
    ordered_json root = ordered_json::object();
    root["recent"] = std::move(recent);
    root["best"] = std::move(best);
    root["xp"] = log.xp;
    root["streak"] = log.streak;
    if (log.lastDaily) root["lastDaily"] = *log.lastDaily;
    root["badges"] = log.badges;
    // Throws on text that is not UTF-8 (a mode key from outside), so nothing half-valid is stored.
    return root.dump();
}

} // namespace

TrainingLog::TrainingLog(const Defaults& defaults) {
    auto bytes = defaults.data(key);
    if (!bytes) return;
    try {
        *this = decode(*bytes);
    } catch (const Unreadable&) {
    } catch (const nlohmann::json::exception&) {
    }
}

void TrainingLog::save(Defaults& defaults) const {
    std::string bytes;
    try {
        bytes = encode(*this);
    } catch (const nlohmann::json::exception&) {
        return;
    }
    defaults.setData(key, std::move(bytes));
}

void TrainingLog::earn(const std::string& badge) {
    if (std::find(badges.begin(), badges.end(), badge) == badges.end()) badges.push_back(badge);
}

void TrainingLog::record(const Practice& practice, std::string_view mode, int64_t day, bool daily) {
    if (!practice.finished() || practice.attempts() == 0) return;
    int64_t accuracy = practice.accuracy().value_or(0);
    std::string name(mode);
    auto found = best.find(name);
    int64_t previous = found == best.end() ? 0 : found->second;
    int64_t points = practice.correct();

    bool qualifies = practice.correct() >= 5 && practice.elapsed() >= 0.1;
    if (qualifies) {
        int64_t speed = practice.wpm();
        if (previous < speed) {
            best[name] = speed;
            if (previous > 0) earn("beatBest");
        }
        earn("firstRun");
        if (practice.errors() == 0) earn("perfectRun");
        if (speed >= 60) earn("fastRun");
        // At least 90 % accuracy, without rounding.
        if (daily && practice.attempts() >= 10 * practice.errors() && lastDaily != day) {
            streak = dayAfter(lastDaily, day) ? saturatingAdd(streak, 1) : 1;
            lastDaily = day;
            points += 50;
            if (streak >= 3) earn("dailyThree");
        }
    }

    xp = saturatingAdd(xp, points);
    recent.insert(recent.begin(), Score{day, std::move(name), practice.wpm(), accuracy, points});
    if (recent.size() > maxRecent) recent.resize(maxRecent);
}

int64_t TrainingLog::current(int64_t day) const {
    if (!lastDaily) return 0;
    return day == *lastDaily || dayAfter(lastDaily, day) ? streak : 0;
}

int64_t TrainingLog::day(std::chrono::system_clock::time_point time) {
    followSystemZone();
    return localDay(std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

std::vector<std::string> TrainingLog::daily(const std::vector<std::string>& words, int64_t day) {
    std::vector<std::string> out;
    if (words.empty()) return out;
    std::vector<std::string> pool = words;
    const size_t n = pool.size();
    auto state = static_cast<uint32_t>(static_cast<uint64_t>(day));
    for (size_t i = 0; i < 25; ++i) {
        size_t k = i % n;
        state = state * 1664525u + 1013904223u;
        size_t j = k + state % (n - k);
        if (j != k) std::swap(pool[k], pool[j]);
        out.push_back(pool[k]);
    }
    return out;
}

} // namespace glide
