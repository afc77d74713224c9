#include "testing/replay_input_source.h"

#include <support.h>

#include <gtest/gtest.h>

#include <fstream>

namespace keyglide {
namespace {

TEST(ReplayInputSource, PlaysEventsMovingTheClockAndTheFocus) {
    ManualClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)), 5000);
    FakeFocus focus;
    ReplayInputSource replay(&clock, &focus);
    replay.setEvents(ReplayInputSource::parse(
        R"({"time":500,"type":10,"key":1000,"chars":"é","app":"org.kde.kate","appPid":5,"source":-1,"pid":5}
)"
        "\n"
        R"({"time":2500,"type":12,"key":56,"flags":2,"repeat":true}
{"time":2600,"type":1,"app":null})"));
    int activations = 0;
    QObject::connect(&focus, &FocusProbe::activated, [&] { ++activations; });
    struct Seen {
        KeyEvent event;
        int64_t uptime;
        std::optional<FrontApplication> front;
    };
    std::vector<Seen> seen;
    std::vector<int64_t> ticks;
    replay.onSecond([&] { ticks.push_back(clock.uptimeMs()); });
    ASSERT_TRUE(replay.attach([&](const KeyEvent& e) {
        seen.push_back({e, clock.uptimeMs(), focus.frontmost()});
    }));
    replay.play();

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].uptime, 5500);
    EXPECT_EQ(seen[0].event.type, 10u);
    EXPECT_EQ(seen[0].event.characters, "é");
    EXPECT_EQ(seen[0].event.sourceState, -1);
    EXPECT_EQ(seen[0].event.targetPid, 5);
    ASSERT_TRUE(seen[0].front);
    EXPECT_EQ(seen[0].front->id, "org.kde.kate");
    EXPECT_EQ(seen[0].front->pid, 5);
    EXPECT_EQ(seen[1].event.keyCode, 56);
    EXPECT_EQ(seen[1].event.flags, 2u);
    EXPECT_TRUE(seen[1].event.autorepeat);
    ASSERT_TRUE(seen[1].front) << "the focus stays until an event names another";
    EXPECT_FALSE(seen[2].front);
    EXPECT_EQ(activations, 2);
    EXPECT_EQ(ticks, (std::vector<int64_t>{6000, 7000}));
    EXPECT_EQ(clock.now(),
              std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'002'600)));
}

TEST(ReplayInputSource, EventsAreDroppedWhileDetached) {
    ManualClock clock;
    ReplayInputSource replay(&clock, nullptr);
    replay.setEvents(ReplayInputSource::parse("{\"time\":100,\"type\":10}\n{\"time\":200,\"type\":10}\n"));
    int delivered = 0;
    replay.attach([&](const KeyEvent&) {
        ++delivered;
        replay.detach(); // from inside the handler
    });
    replay.play();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(clock.uptimeMs(), 1'000'200) << "time passes all the same";
}

TEST(ReplayInputSource, BadRecordingsNameTheirLine) {
    struct Row {
        const char* name;
        const char* text;
        size_t line;
    };
    const Row rows[] = {
        {"not JSON", "{\"time\":1,\"type\":10}\n\nnope\n", 3},
        {"no type", "{\"time\":1}\n", 1},
        {"a text for a number", "{\"time\":1,\"type\":10,\"key\":\"a\"}\n", 1},
        {"time going backwards", "{\"time\":5,\"type\":10}\n{\"time\":4,\"type\":10}\n", 2},
        {"an array", "[1,2]\n", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ReplayInputSource::parse(row.text);
            ADD_FAILURE() << "parsed";
        } catch (const ReplayInputSource::BadRecording& error) {
            EXPECT_EQ(error.line(), row.line);
        }
    }
    EXPECT_THROW(ReplayInputSource::read(testsupport::dataPath("monitor/missing.jsonl")),
                 ReplayInputSource::BadRecording);
}

// Each line of the fixture holds one number that its field cannot take: fractions, 1e300, values
// beyond the field's type, times before the start or beyond 10^12 ms.
TEST(ReplayInputSource, NumbersOutOfTheirFieldsRangeAreRefused) {
    std::ifstream in(testsupport::dataPath("replay/out_of_range.jsonl"));
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        ++lines;
        try {
            ReplayInputSource::parse(line);
            ADD_FAILURE() << "parsed";
        } catch (const ReplayInputSource::BadRecording& error) {
            EXPECT_EQ(error.line(), 1u);
            EXPECT_NE(std::string(error.what()).find("is not a whole number"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_EQ(lines, 13);
    // The largest values that fit are taken.
    const auto events = ReplayInputSource::parse(
        R"({"time":1000000000000,"type":4294967295,"key":-9223372036854775808,"flags":18446744073709551615})");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.type, UINT32_MAX);
    EXPECT_EQ(events[0].event.keyCode, INT64_MIN);
    EXPECT_EQ(events[0].event.flags, UINT64_MAX);
}

// A pause of years plays its first minute second by second and the rest in one step.
TEST(ReplayInputSource, ALongPauseJumpsTheClock) {
    ManualClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)), 0);
    ReplayInputSource replay(&clock, nullptr);
    replay.setEvents(ReplayInputSource::parse(R"({"time":500,"type":10}
{"time":1000000000000,"type":10})"));
    std::vector<int64_t> ticks;
    replay.onSecond([&] { ticks.push_back(clock.uptimeMs()); });
    std::vector<int64_t> seen;
    replay.attach([&](const KeyEvent&) { seen.push_back(clock.uptimeMs()); });
    replay.play();
    EXPECT_EQ(seen, (std::vector<int64_t>{500, 1'000'000'000'000}));
    ASSERT_EQ(ticks.size(), 61u);
    EXPECT_EQ(ticks.front(), 1000);
    EXPECT_EQ(ticks[59], 60'000);
    EXPECT_EQ(ticks.back(), 1'000'000'000'000) << "one tick for the rest of the pause";
    EXPECT_EQ(clock.now(), std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)) +
                               std::chrono::milliseconds(1'000'000'000'000));
}

TEST(ReplayInputSource, TheRecordingsInTheTreeParse) {
    for (const char* name : {"monitor/two_editors.jsonl", "monitor/setup_try_out.jsonl"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ReplayInputSource::read(testsupport::dataPath(name)).empty());
    }
}

} // namespace
} // namespace keyglide
