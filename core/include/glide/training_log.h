#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glide/defaults.h"
#include "glide/practice.h"

namespace glide {

// The trainer's persistent record: recent results, best speeds per mode, experience points, the
// daily streak and badges.
class TrainingLog {
public:
    struct Score {
        int64_t day = 0;
        std::string mode;
        int64_t speed = 0;
        int64_t accuracy = 0;
        int64_t points = 0;

        bool operator==(const Score&) const = default;
    };

    inline static const std::string key = "trainingScores.v1";
    // Badge identifiers in display order.
    inline static const std::vector<std::string> goals = {"firstRun", "perfectRun", "fastRun", "dailyThree",
                                                          "beatBest"};
    static constexpr size_t maxRecent = 50;

    std::vector<Score> recent;
    std::map<std::string, int64_t> best;
    int64_t xp = 0;
    int64_t streak = 0;
    std::optional<int64_t> lastDaily;
    std::vector<std::string> badges;

    TrainingLog() = default;
    // Reads the log stored under `key`; missing or unreadable data gives an empty log and is left
    // where it is.
    explicit TrainingLog(const Defaults& defaults);

    // Stores the log under `key`; when it cannot be encoded the stored value stays as it was.
    void save(Defaults& defaults) const;
    // Takes in a finished test; unfinished tests and tests without attempts are ignored.
    void record(const Practice& practice, std::string_view mode, int64_t day, bool daily);
    // The streak as shown on `day`: alive on the day of the last daily run and the day after.
    int64_t current(int64_t day) const;

    // Local calendar days since 1970-01-01 in the system's current zone.
    static int64_t day(std::chrono::system_clock::time_point time);
    // The 25 words of the daily run: the same for the same list and day on every machine.
    static std::vector<std::string> daily(const std::vector<std::string>& words, int64_t day);

    bool operator==(const TrainingLog&) const = default;

private:
    void earn(const std::string& badge);
};

} // namespace glide
