#include <glide/errors.h>
#include <glide/stats.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using glide::Stats;

Stats withMarks(std::vector<int64_t> marks) {
    Stats s;
    s.marks = std::move(marks);
    return s;
}

TEST(Stats, ZeroRecordIsFourZerosWithNineMarks) {
    const Stats zero;
    EXPECT_EQ(zero, Stats(0, 0, 0, 0));
    EXPECT_EQ(zero.marks, std::vector<int64_t>(9, 0));
    const int64_t counters[] = {zero.words,   zero.chars, zero.keys,      zero.ms,     zero.back,
                                zero.forward, zero.mods,  zero.shortcuts, zero.symbols};
    for (int64_t c : counters) EXPECT_EQ(c, 0);
    const Stats four(1, 2, 3, 4);
    EXPECT_EQ(four.words, 1);
    EXPECT_EQ(four.chars, 2);
    EXPECT_EQ(four.keys, 3);
    EXPECT_EQ(four.ms, 4);
    EXPECT_EQ(four.back + four.forward + four.mods + four.shortcuts + four.symbols, 0);
}

TEST(Stats, SumAddsEveryFieldAndKeepsTheShorterMarks) {
    Stats a(1, 2, 3, 4);
    a.back = 5, a.forward = 6, a.mods = 7, a.shortcuts = 8, a.symbols = 9;
    a.marks = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Stats b(10, 20, 30, 40);
    b.back = 50, b.forward = 60, b.mods = 70, b.shortcuts = 80, b.symbols = 90;
    b.marks = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    Stats sum(11, 22, 33, 44);
    sum.back = 55, sum.forward = 66, sum.mods = 77, sum.shortcuts = 88, sum.symbols = 99;
    sum.marks = {11, 22, 33, 44, 55, 66, 77, 88, 99};
    EXPECT_EQ(a + b, sum);

    struct Row {
        const char* name;
        std::vector<int64_t> left, right, sum;
    };
    const Row rows[] = {
        {"nine and three", {1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 3, 4}, {3, 4, 5}},
        {"three and nine", {2, 3, 4}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 4, 5}},
        {"empty leaves none", {}, {1, 2}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ((withMarks(row.left) + withMarks(row.right)).marks, row.sum);
    }
}

// Stored rows can hold any 64-bit count: sums stop at the limits rather than wrapping round.
TEST(Stats, SumsOfAbsurdCountsStopAtTheLimits) {
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    struct Row {
        const char* name;
        int64_t left, right, sum;
    };
    const Row rows[] = {
        {"past the top", max, 1, max},           {"two tops", max, max, max},
        {"past the bottom", min, -1, min},       {"top and bottom", max, min, -1},
        {"just below the top", max - 1, 1, max},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Stats a(row.left, row.left, row.left, row.left);
        a.back = a.forward = a.mods = a.shortcuts = a.symbols = row.left;
        a.marks = std::vector<int64_t>(9, row.left);
        Stats b(row.right, row.right, row.right, row.right);
        b.back = b.forward = b.mods = b.shortcuts = b.symbols = row.right;
        b.marks = std::vector<int64_t>(9, row.right);
        const Stats sum = a + b;
        const int64_t fields[] = {sum.words,   sum.chars, sum.keys,      sum.ms,     sum.back,
                                  sum.forward, sum.mods,  sum.shortcuts, sum.symbols};
        for (const int64_t field : fields) EXPECT_EQ(field, row.sum);
        EXPECT_EQ(sum.marks, std::vector<int64_t>(9, row.sum));
    }
    // The speeds of such a sum stay positive.
    const Stats huge = Stats(max, max, max, 60000) + Stats(1, 1, 1, 0);
    EXPECT_GT(*huge.actual(), 0);
    EXPECT_GT(*huge.wpm(), 0);
}

TEST(Stats, EqualityLooksAtEveryFieldAndTheMarksLength) {
    const Stats base(1, 2, 3, 4);
    struct Row {
        const char* name;
        Stats other;
    };
    auto changed = [&](auto change) {
        Stats s = base;
        change(s);
        return s;
    };
    const Row rows[] = {
        {"words", changed([](Stats& s) { s.words = 9; })},
        {"ms", changed([](Stats& s) { s.ms = 9; })},
        {"symbols", changed([](Stats& s) { s.symbols = 1; })},
        {"one mark", changed([](Stats& s) { s.marks[8] = 1; })},
        {"longer marks", changed([](Stats& s) { s.marks.push_back(0); })},
        {"shorter marks", changed([](Stats& s) { s.marks.pop_back(); })},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(base, row.other);
    }
    EXPECT_EQ(base, Stats(1, 2, 3, 4));
}

TEST(Stats, SpeedsRoundHalvesAwayFromZero) {
    struct Row {
        const char* name;
        int64_t ms, count, minimum;
        std::optional<int64_t> rate;
    };
    const Row rows[] = {
        {"0.5 goes up", 24000, 12, 10000, 1},
        {"5.25 goes down", 16000, 84, 10000, 5},
        {"4.5 goes up", 40000, 180, 10000, 5},
        {"-2.5 goes down", 4000, -10, 0, -3},
        {"below the minimum", 9999, 1000, 10000, std::nullopt},
        {"at the minimum", 10000, 1000, 10000, 100},
        {"no active time, no minimum", 0, 5, 0, std::nullopt},
        {"negative active time", -5, 5, -10, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Stats(0, 0, 0, row.ms).rate(row.count, row.minimum), row.rate);
    }
}

TEST(Stats, WordAndCharacterSpeeds) {
    struct Row {
        const char* name;
        Stats stats;
        std::optional<int64_t> wpm, actual, cpm;
    };
    const Row rows[] = {
        {"a minute of typing", Stats(10, 50, 60, 60000), 10, 10, 50},
        {"just too short", Stats(10, 50, 60, 9999), std::nullopt, std::nullopt, std::nullopt},
        {"just long enough", Stats(1, 5, 6, 10000), 6, 6, 30},
        // products formed in 64 bits: chars × 60 overflows 32 bits here
        {"large counts", Stats(100000000, 500000000, 0, 3600000), 1666667, 1666667, 8333333},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.stats.wpm(), row.wpm);
        EXPECT_EQ(row.stats.actual(), row.actual);
        EXPECT_EQ(row.stats.cpm(), row.cpm);
    }
}

TEST(Stats, JsonIsCompactWithTheTenKeysInOrder) {
    Stats s(1, 2, 3, 4);
    s.back = 5, s.forward = 6, s.mods = 7, s.shortcuts = 8, s.symbols = 9;
    s.marks = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(s.toJSON(), R"({"words":1,"chars":2,"keys":3,"ms":4,"back":5,"forward":6,"mods":7,)"
                          R"("shortcuts":8,"symbols":9,"marks":[0,1,2,3,4,5,6,7,8]})");
    EXPECT_EQ(Stats::fromJSON(s.toJSON()), s);
    Stats big(INT64_MAX, INT64_MIN, 0, 0);
    EXPECT_EQ(Stats::fromJSON(big.toJSON()), big);
}

const char* const complete = R"({"marks":[1,2,3],"symbols":9,"shortcuts":8,"mods":7,"forward":6,)"
                             R"("back":5,"ms":4,"keys":3,"chars":2,"words":1})";

TEST(Stats, DecodingTakesAnyKeyOrderExtraKeysAndAnyMarksLength) {
    Stats expected(1, 2, 3, 4);
    expected.back = 5, expected.forward = 6, expected.mods = 7, expected.shortcuts = 8, expected.symbols = 9;
    expected.marks = {1, 2, 3};
    EXPECT_EQ(Stats::fromJSON(complete), expected);

    std::string extra = complete;
    extra.insert(1, R"("app":"x","nested":{"a":[1.5]},)");
    EXPECT_EQ(Stats::fromJSON(extra), expected);

    std::string empty = complete;
    empty.replace(empty.find("[1,2,3]"), 7, "[]");
    EXPECT_TRUE(Stats::fromJSON(empty).marks.empty());
}

TEST(Stats, DecodingRejectsWhatIsNotTheRecord) {
    auto replaced = [](const std::string& from, const std::string& to) {
        std::string s = complete;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"empty text", ""},
        {"not JSON", "words: 1"},
        {"truncated", std::string(complete).substr(0, 40)},
        {"an array", "[1,2,3]"},
        {"a number", "42"},
        {"missing symbols", replaced(R"("symbols":9,)", "")},
        {"missing marks", replaced(R"("marks":[1,2,3],)", "")},
        {"missing words", replaced(R"(,"words":1)", "")},
        {"string for an integer", replaced(R"("ms":4)", R"("ms":"4")")},
        {"float for an integer", replaced(R"("ms":4)", R"("ms":4.0)")},
        {"null for an integer", replaced(R"("ms":4)", R"("ms":null)")},
        {"bool for an integer", replaced(R"("ms":4)", R"("ms":true)")},
        {"beyond 64 bits", replaced(R"("ms":4)", R"("ms":9223372036854775808)")},
        {"marks not an array", replaced("[1,2,3]", "3")},
        {"marks an object", replaced("[1,2,3]", R"({"0":1})")},
        {"float in marks", replaced("[1,2,3]", "[1,2.5,3]")},
        {"string in marks", replaced("[1,2,3]", R"([1,"2",3])")},
        {"trailing garbage", std::string(complete) + "x"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(Stats::fromJSON(row.text), glide::DecodingError);
    }
}

} // namespace
