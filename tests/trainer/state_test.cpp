// The trainer screen's rules over a manual clock and an in-memory store: mode keys, lengths, the
// race, the lines shown, level, the day's change and recording each test once.
#include "trainer/trainer_state.h"

#include "testing/manual_clock.h"

#include <gtest/gtest.h>

using namespace keyglide;
using std::chrono::hours;
using std::chrono::minutes;

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// A moment `before` ahead of the next local midnight, in the zone the tests run in.
TimePoint beforeMidnight(std::chrono::milliseconds before) {
    TimePoint low =
        TimePoint(std::chrono::sys_days(std::chrono::year(2024) / 3 / 5).time_since_epoch()) + hours(6);
    const int64_t day = glide::TrainingLog::day(low);
    TimePoint high = low + hours(30);
    while (high - low > std::chrono::milliseconds(1)) {
        const TimePoint middle = low + (high - low) / 2;
        (glide::TrainingLog::day(middle) == day ? low : high) = middle;
    }
    return high - before;
}

// A test over `text` with `right` characters typed right, the last `seconds` after the first.
glide::Practice practice(int64_t right, double seconds) {
    glide::Practice test(std::string(200, 'a'), std::nullopt);
    for (int64_t i = 0; i < right; ++i) test.enter("a", 0);
    test.tick(seconds);
    return test;
}

struct Fixture {
    glide::MemoryDefaults defaults;
    ManualClock clock{beforeMidnight(hours(5))};
    TrainerState state{defaults, clock, 0};

    // Types the rest of the passage one character every 300 ms (40 WPM), with a wrong one first
    // when asked.
    void typeAll(bool mistake = false) {
        const std::vector<std::string> characters = splitCharacters(state.passage());
        if (mistake) {
            clock.advance(100);
            state.typed("#");
            clock.advance(100);
            state.erased();
        }
        for (size_t i = state.test().marks().size(); i < characters.size() && !state.test().finished(); ++i) {
            clock.advance(300);
            state.typed(characters[i]);
        }
    }
};

} // namespace

TEST(TrainerRules, ModeKeysNameTheKindOfTest) {
    struct Row {
        int lang;
        bool daily, timed;
        int64_t length;
        bool punctuation;
        const char* key;
    };
    const Row rows[] = {
        {0, false, true, 30, false, "en · 30s"},       {1, false, false, 50, true, "de · 50w · ,."},
        {12, true, true, 30, false, "ja · D25"},       {12, true, false, 100, true, "ja · D25"},
        {4, false, true, 120, true, "zh · 120s · ,."}, {9, false, false, 10, false, "uk · 10w"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(modeKey(row.lang, row.daily, row.timed, row.length, row.punctuation), row.key);
}

TEST(TrainerRules, SwitchingTheKindSetsItsDefaultLength) {
    Fixture f;
    f.state.begin(true);
    EXPECT_EQ(f.state.length(), 30);
    f.state.setLength(120);
    f.state.setTimed(false);
    EXPECT_EQ(f.state.length(), 25);
    EXPECT_EQ(f.state.test().seconds(), std::nullopt);
    EXPECT_EQ(splitCharacters(f.state.passage()).size(), f.state.test().target().size());
    f.state.setLength(100);
    f.state.setTimed(true);
    EXPECT_EQ(f.state.length(), 30);
    EXPECT_EQ(f.state.test().seconds(), 30);
    EXPECT_EQ(lengthChoices(true), (std::array<int64_t, 4>{15, 30, 60, 120}));
    EXPECT_EQ(lengthChoices(false), (std::array<int64_t, 4>{10, 25, 50, 100}));
}

TEST(TrainerRules, ASettingChangedMidTestDropsItForANewPassage) {
    struct Row {
        const char* name;
        void (*change)(TrainerState&);
    };
    const Row rows[] = {
        {"language", [](TrainerState& s) { s.setLang(1); }},
        {"length", [](TrainerState& s) { s.setLength(60); }},
        {"punctuation", [](TrainerState& s) { s.setPunctuation(true); }},
        {"daily", [](TrainerState& s) { s.setDaily(true); }},
        {"kind", [](TrainerState& s) { s.setTimed(false); }},
    };
    for (const Row& row : rows) {
        Fixture f;
        f.state.begin(true);
        f.clock.advance(100);
        f.state.typed(splitCharacters(f.state.passage())[0]);
        ASSERT_TRUE(f.state.test().active());
        const int64_t focus = f.state.focus();
        row.change(f.state);
        EXPECT_FALSE(f.state.test().active()) << row.name;
        EXPECT_TRUE(f.state.test().marks().empty()) << row.name;
        EXPECT_GT(f.state.focus(), focus) << row.name << ": the new test takes the focus";
        EXPECT_TRUE(f.state.log().recent.empty()) << row.name << ": nothing recorded";
        EXPECT_EQ(f.state.test().target().size(), size_t(f.state.chunks().back().second)) << row.name;
    }
}

TEST(TrainerRules, AgainKeepsTheWordsAndADailyRunIsTheDaysWordsAgain) {
    Fixture f;
    f.state.setTimed(false);
    const std::string words = f.state.passage();
    f.typeAll();
    ASSERT_TRUE(f.state.test().finished());
    f.state.begin(false);
    EXPECT_EQ(f.state.passage(), words);
    EXPECT_FALSE(f.state.test().finished());

    f.state.setDaily(true);
    const std::string daily = f.state.passage();
    EXPECT_EQ(daily, joinWords(glide::TrainingLog::daily(listWords(0), f.state.day())));
    EXPECT_EQ(f.state.test().seconds(), std::nullopt) << "a daily run has no time limit";
    f.state.begin(false);
    EXPECT_EQ(f.state.passage(), daily);
    f.state.begin(true);
    EXPECT_EQ(f.state.passage(), daily);
}

TEST(TrainerRules, RaceBarsPutWhoeverLeadsAtTheFullBar) {
    struct Row {
        const char* name;
        bool race;
        int64_t pace, correct;
        double seconds;
        std::optional<Race> expected;
    };
    const Row rows[] = {
        {"behind the best", true, 60, 40, 10, Race{50, 0.8, 1, -10}},
        {"ahead of the best", true, 60, 55, 10, Race{50, 1, 50.0 / 55, 5}},
        {"level", true, 60, 50, 10, Race{50, 1, 1, 0}},
        {"before a character of the ghost", true, 60, 0, 0, Race{0, 0, 0, 0}},
        {"the ghost below one", true, 60, 3, 0.1, Race{0.5, 1, 0.5 / 3, 3}},
        {"the lead is cut toward zero", true, 61, 10, 10,
         Race{61.0 * 10 / 12, 10 / (61.0 * 10 / 12), 1, -40}},
        {"racing off", false, 60, 40, 10, std::nullopt},
        {"no best", true, 0, 40, 10, std::nullopt},
    };
    for (const Row& row : rows) {
        const std::optional<Race> race = raceValues(row.race, row.pace, practice(row.correct, row.seconds));
        ASSERT_EQ(race.has_value(), row.expected.has_value()) << row.name;
        if (!race) continue;
        EXPECT_NEAR(race->ghost, row.expected->ghost, 1e-9) << row.name;
        EXPECT_NEAR(race->user, row.expected->user, 1e-9) << row.name;
        EXPECT_NEAR(race->best, row.expected->best, 1e-9) << row.name;
        EXPECT_EQ(race->lead, row.expected->lead) << row.name;
    }
    EXPECT_EQ(signedText(5), "+5");
    EXPECT_EQ(signedText(-3), "-3");
    EXPECT_EQ(signedText(0), "+0");
}

TEST(TrainerRules, TheRaceIsAgainstTheBestTheTestStartedWith) {
    Fixture f;
    f.state.setTimed(false);
    f.state.setLength(10);
    EXPECT_EQ(f.state.pace(), 0);
    EXPECT_FALSE(f.state.raceNow()) << "a first run never races";
    f.typeAll();
    ASSERT_EQ(f.state.log().recent.size(), 1u);
    EXPECT_TRUE(f.state.newBest()) << "beats the best it started with (none)";
    const int64_t best = f.state.log().best.at("en · 10w");
    f.state.begin(true);
    EXPECT_EQ(f.state.pace(), best);
    EXPECT_TRUE(f.state.raceNow());
    f.state.setRace(false);
    EXPECT_FALSE(f.state.raceNow());
}

TEST(TrainerRules, LevelAndPointsIntoIt) {
    const int64_t rows[][3] = {{0, 1, 0}, {499, 1, 499}, {500, 2, 0}, {1234, 3, 234}, {5000, 11, 0}};
    for (const auto& row : rows) {
        EXPECT_EQ(level(row[0]), row[1]) << row[0];
        EXPECT_EQ(levelPoints(row[0]), row[2]) << row[0];
    }
}

TEST(TrainerRules, FourLinesFromTheOneBeforeTheCursor) {
    Chunks eight;
    for (int64_t i = 0; i < 8; ++i) eight.emplace_back(i * 10, i * 10 + 10);
    struct Row {
        const char* name;
        Chunks chunks;
        int64_t cursor;
        size_t first, count;
    };
    const Row rows[] = {
        {"first line", eight, 3, 0, 4},
        {"second line", eight, 10, 0, 4},
        {"fifth line shows lines 4 to 7", eight, 45, 3, 4},
        {"last line", eight, 79, 6, 2},
        {"past the end", eight, 80, 0, 4},
        {"two lines", {{0, 10}, {10, 20}}, 15, 0, 2},
        {"no lines", {}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const ShownLines shown = shownLines(row.chunks, row.cursor);
        EXPECT_EQ(shown.first, row.first) << row.name;
        EXPECT_EQ(shown.count, row.count) << row.name;
    }
}

TEST(TrainerRules, CharactersAreDrawnByTheirMark) {
    const std::vector<bool> marks{true, false};
    EXPECT_EQ(characterStyle(0, marks), CharacterStyle::right);
    EXPECT_EQ(characterStyle(1, marks), CharacterStyle::wrong);
    EXPECT_EQ(characterStyle(2, marks), CharacterStyle::cursor);
    EXPECT_EQ(characterStyle(3, marks), CharacterStyle::pending);
    EXPECT_EQ(shownCharacter(" ", CharacterStyle::wrong), "·");
    EXPECT_EQ(shownCharacter(" ", CharacterStyle::cursor), "·");
    EXPECT_EQ(shownCharacter(" ", CharacterStyle::right), " ");
    EXPECT_EQ(shownCharacter(" ", CharacterStyle::pending), " ");
    EXPECT_EQ(shownCharacter("x", CharacterStyle::wrong), "x");
}

TEST(TrainerRules, LineBreaksTypedAreDropped) {
    for (const char* text : {"\n", "\r", "\r\n", "\v", "\f", "\u0085", "\u2028", "\u2029"})
        EXPECT_TRUE(isLineBreak(text)) << text;
    for (const char* text : {" ", "a", "\t", "", "\u00a0", "é"}) EXPECT_FALSE(isLineBreak(text)) << text;

    Fixture f;
    f.state.setTimed(false);
    const std::vector<std::string> characters = splitCharacters(f.state.passage());
    f.state.typed(characters[0] + "\r\n" + characters[1] + "\u2028");
    EXPECT_EQ(f.state.test().marks(), (std::vector<bool>{true, true}));
    EXPECT_EQ(f.state.test().attempts(), 2);
}

// What a Chinese or Japanese input method types for the passage's spaces and marks: the
// ideographic space, and the marks' ASCII forms where it is set to type those.
std::string inputMethodTyping(const std::string& passage) {
    std::string typed;
    for (const std::string& c : splitCharacters(passage)) {
        if (c == " ")
            typed += "\u3000";
        else if (c == "\uFF0C" || c == "\u3001")
            typed += ",";
        else if (c == "\u3002")
            typed += ".";
        else
            typed += c;
    }
    return typed;
}

TEST(TrainerRules, ChineseAndJapaneseAreTypedWithAnInputMethod) {
    for (int lang : {4, 12}) {
        SCOPED_TRACE(lang);
        Fixture f;
        f.state.setLang(lang);
        f.state.setTimed(false);
        f.state.setPunctuation(true);
        const std::string passage = f.state.passage();
        EXPECT_NE(passage.find(std::string(commaMark(lang))), std::string::npos) << passage;
        EXPECT_EQ(passage.find(','), std::string::npos) << passage;
        EXPECT_EQ(passage.substr(passage.size() - 3), "\u3002");
        f.clock.advance(100);
        f.state.typed(inputMethodTyping(passage));
        EXPECT_TRUE(f.state.test().finished());
        EXPECT_EQ(f.state.test().errors(), 0);
        EXPECT_EQ(f.state.test().words(), 25);
    }
    // Elsewhere the ideographic space is no space, and the marks stay ASCII.
    Fixture f;
    f.state.setLang(5);
    f.state.setTimed(false);
    f.state.setPunctuation(true);
    EXPECT_NE(f.state.passage().find(','), std::string::npos);
    f.clock.advance(100);
    f.state.typed(inputMethodTyping(f.state.passage()));
    EXPECT_EQ(f.state.test().errors(), 24);
}

TEST(TrainerRules, ProgressAndTheTiles) {
    Fixture f;
    f.state.begin(true);
    EXPECT_FALSE(f.state.showsSpeed());
    EXPECT_EQ(f.state.remainingSeconds(), 30);
    f.state.typed(splitCharacters(f.state.passage())[0]);
    f.clock.advance(500);
    f.state.beat();
    EXPECT_DOUBLE_EQ(f.state.progress(), 0.5 / 30);
    EXPECT_EQ(f.state.remainingSeconds(), 29);
    EXPECT_FALSE(f.state.showsSpeed());
    f.clock.advance(15'000);
    f.state.beat();
    EXPECT_TRUE(f.state.showsSpeed());
    EXPECT_DOUBLE_EQ(f.state.progress(), 15.5 / 30);
    f.clock.advance(20'000);
    f.state.beat();
    EXPECT_TRUE(f.state.test().finished());
    EXPECT_DOUBLE_EQ(f.state.progress(), 1);
    EXPECT_EQ(f.state.remainingSeconds(), 0);

    f.state.setTimed(false);
    f.state.typed(splitCharacters(f.state.passage())[0]);
    EXPECT_DOUBLE_EQ(f.state.progress(), 1.0 / double(f.state.test().target().size()));
    EXPECT_EQ(f.state.passageWords(), 25);
    f.state.setDaily(true);
    EXPECT_FALSE(f.state.countsDown());
    EXPECT_EQ(f.state.passageWords(), 25);
}

TEST(TrainerRules, EachTestIsRecordedOnceAndSaved) {
    Fixture f;
    f.state.setTimed(false);
    f.state.setLength(10);
    f.typeAll(true);
    ASSERT_TRUE(f.state.test().finished());
    EXPECT_EQ(f.state.log().recent.size(), 1u);
    EXPECT_EQ(f.state.awards(), std::vector<std::string>{"firstRun"}) << "one mistake: not flawless";
    for (int i = 0; i < 3; ++i) {
        f.clock.advance(200);
        f.state.typed("a");
        f.state.erased();
        f.state.beat();
        f.state.conclude();
    }
    EXPECT_EQ(f.state.log().recent.size(), 1u);
    EXPECT_EQ(glide::TrainingLog(f.defaults), f.state.log()) << "saved as recorded";

    f.state.begin(false);
    EXPECT_TRUE(f.state.awards().empty());
    f.typeAll();
    EXPECT_EQ(f.state.log().recent.size(), 2u);
    EXPECT_EQ(f.state.awards(), (std::vector<std::string>{"beatBest", "perfectRun"})) << "faster, flawless";

    // A timed test ends on the pulse.
    f.state.setTimed(true);
    f.state.setLength(15);
    f.state.typed(splitCharacters(f.state.passage())[0]);
    f.clock.advance(16'000);
    EXPECT_TRUE(f.state.beat());
    EXPECT_EQ(f.state.log().recent.size(), 3u);
    EXPECT_EQ(f.state.log().recent.front().mode, "en · 15s");
    EXPECT_FALSE(f.state.beat()) << "a finished screen is left alone";
    EXPECT_EQ(f.state.log().recent.size(), 3u);
}

TEST(TrainerRules, TheDayChangesUnderTheScreen) {
    {
        SCOPED_TRACE("idle");
        Fixture f;
        f.clock.setWall(beforeMidnight(std::chrono::milliseconds(100)));
        f.state.setDaily(true);
        const int64_t day = f.state.day();
        const std::string words = f.state.passage();
        EXPECT_FALSE(f.state.beat());
        f.clock.advance(200);
        EXPECT_TRUE(f.state.beat()) << "a new passage within one pulse";
        EXPECT_EQ(f.state.day(), day + 1);
        EXPECT_NE(f.state.passage(), words) << "the next day's words";
    }
    {
        SCOPED_TRACE("running");
        Fixture f;
        f.clock.setWall(beforeMidnight(minutes(1)));
        f.state.setTimed(false);
        f.state.setLength(10);
        const int64_t day = f.state.day();
        const std::string words = f.state.passage();
        f.state.typed(splitCharacters(words)[0]);
        f.clock.advance(2 * 60'000);
        f.state.beat();
        EXPECT_EQ(f.state.passage(), words) << "a test in progress is kept";
        f.typeAll();
        ASSERT_EQ(f.state.log().recent.size(), 1u);
        EXPECT_EQ(f.state.log().recent.front().day, day) << "recorded under the day it began";
        f.clock.advance(200);
        f.state.beat();
        EXPECT_EQ(f.state.day(), day + 1) << "the finished screen moves on";
    }
    {
        SCOPED_TRACE("before the first character");
        Fixture f;
        f.clock.setWall(beforeMidnight(std::chrono::milliseconds(50)));
        f.state.setTimed(false);
        f.state.setDaily(true);
        const int64_t day = f.state.day();
        f.clock.advance(100); // midnight passes between two pulses
        const std::string next = joinWords(glide::TrainingLog::daily(listWords(0), day + 1));
        f.state.typed(splitCharacters(next)[0]);
        EXPECT_EQ(f.state.day(), day + 1);
        EXPECT_EQ(f.state.passage(), next);
        EXPECT_EQ(f.state.test().marks(), std::vector<bool>{true}) << "the character goes to the new test";
    }
}

TEST(TrainerRules, ClearingAndWipingStartOver) {
    Fixture f;
    f.state.setTimed(false);
    f.state.setLength(10);
    EXPECT_FALSE(f.state.canClear()) << "no scores";
    f.typeAll();
    EXPECT_TRUE(f.state.canClear());
    f.state.begin(true);
    f.state.typed(splitCharacters(f.state.passage())[0]);
    EXPECT_FALSE(f.state.canClear()) << "a test is running";
    f.state.setConfirmClear(true);
    f.state.clearLog();
    EXPECT_FALSE(f.defaults.data(glide::TrainingLog::key));
    EXPECT_EQ(f.state.log(), glide::TrainingLog());
    EXPECT_EQ(level(f.state.log().xp), 1);
    EXPECT_FALSE(f.state.confirmClear());
    EXPECT_TRUE(f.state.test().marks().empty());

    f.typeAll();
    const int64_t focus = f.state.focus();
    f.defaults.remove(glide::TrainingLog::key);
    f.state.forgetLog();
    EXPECT_EQ(f.state.log(), glide::TrainingLog());
    EXPECT_GT(f.state.focus(), focus);
    f.state.forgetLog();
    EXPECT_EQ(f.state.focus(), focus + 1) << "an empty log has nothing to forget";
}

TEST(TrainerRules, TheLogComesFromTheStore) {
    glide::MemoryDefaults defaults;
    glide::TrainingLog stored;
    stored.xp = 1234;
    stored.best["en · 30s"] = 61;
    stored.save(defaults);
    ManualClock clock{beforeMidnight(hours(3))};
    TrainerState state(defaults, clock, 99);
    EXPECT_EQ(state.lang(), 0) << "an unknown language reads as English";
    EXPECT_EQ(state.log().xp, 1234);
    state.begin(true);
    EXPECT_EQ(state.best(), 61);
    EXPECT_EQ(state.pace(), 61);
}
