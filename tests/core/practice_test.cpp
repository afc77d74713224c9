#include <glide/practice.h>

#include <cmath>
#include <limits>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using glide::Practice;
using testing::ElementsAre;

// One step of a recorded test: a typed character, a backspace or a clock tick, at a time stamp.
struct Step {
    enum Kind { Enter, Undo, Tick } kind;
    std::string character;
    double at;
};
Step E(std::string c, double at) {
    return {Step::Enter, std::move(c), at};
}
Step U(double at) {
    return {Step::Undo, "", at};
}
Step T(double at) {
    return {Step::Tick, "", at};
}

void play(Practice& p, const std::vector<Step>& steps) {
    for (const auto& s : steps) {
        switch (s.kind) {
        case Step::Enter:
            p.enter(s.character, s.at);
            break;
        case Step::Undo:
            p.undo(s.at);
            break;
        case Step::Tick:
            p.tick(s.at);
            break;
        }
    }
}

// Types `text` one cluster per call, all at time `at`.
std::vector<Step> typed(const std::string& text, double at) {
    std::vector<Step> out;
    const Practice split(text, std::nullopt);
    for (const auto& c : split.target()) out.push_back(E(c, at));
    return out;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Practice, TargetIsExtendedGraphemeClusters) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> target;
    };
    const Row rows[] = {
        {"empty", "", {}},
        {"ascii with a space", "ab c", {"a", "b", " ", "c"}},
        {"combining accent joins its letter", "e\u0301t\u00e9", {"e\u0301", "t", "\u00e9"}},
        {"CR LF is one character", "a\r\nb\n", {"a", "\r\n", "b", "\n"}},
        {"emoji with skin tone", "\U0001F44D\U0001F3FD!", {"\U0001F44D\U0001F3FD", "!"}},
        {"family joined by ZWJ",
         "\U0001F468\u200D\U0001F469\u200D\U0001F467",
         {"\U0001F468\u200D\U0001F469\u200D\U0001F467"}},
        {"two flags",
         "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7",
         {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"}},
        {"decomposed hangul syllable", "\u1112\u1161\u11AB\u1100", {"\u1112\u1161\u11AB", "\u1100"}},
        {"CJK", "阳光 早晨", {"阳", "光", " ", "早", "晨"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Practice p(row.text, std::nullopt);
        EXPECT_EQ(p.target(), row.target);
    }
}

TEST(Practice, TypedCharacterMatchesByCanonicalEquivalence) {
    struct Row {
        const char* name;
        std::string target;
        std::string typed;
        bool right;
    };
    const Row rows[] = {
        {"same letter", "a", "a", true},
        {"other letter", "a", "b", false},
        {"decomposed typed for precomposed", "\u00e9", "e\u0301", true},
        {"precomposed typed for decomposed", "e\u0301", "\u00e9", true},
        {"bare letter for accented", "\u00e9", "e", false},
        {"accented for bare letter", "e", "\u00e9", false},
        {"angstrom sign is the letter A with ring", "\u00c5", "\u212B", true},
        {"combining marks in either order", "q\u0323\u0307", "q\u0307\u0323", true},
        {"compatibility ligature is not canonical", "\uFB01", "fi", false},
        {"upper case differs", "a", "A", false},
        {"two characters for one", "a", "ab", false},
        {"empty text for a letter", "a", "", false},
        {"CR LF typed as a pair", "\r\n", "\r\n", true},
        {"CR alone for CR LF", "\r\n", "\r", false},
        {"same ill-formed bytes", "\xff", "\xff", true},
        {"different ill-formed bytes", "\xff", "\xfe", false},
        {"ill-formed bytes for the replacement character", "\uFFFD", "\xff", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Practice p(row.target + "z", std::nullopt);
        ASSERT_EQ(p.target().size(), 2u);
        p.enter(row.typed, 0);
        EXPECT_THAT(p.marks(), ElementsAre(row.right));
        EXPECT_EQ(p.correct(), row.right ? 1 : 0);
        EXPECT_EQ(p.errors(), row.right ? 0 : 1);
        EXPECT_EQ(p.attempts(), 1);
    }
}

// A Chinese or Japanese passage is typed with an input method: its ideographic space and its
// forms of the marks count as the passage's space and marks there; everywhere else only
// canonically equivalent characters do.
TEST(Practice, IdeographicFormsCountOnlyWhereAsked) {
    struct Row {
        const char* name;
        std::string target;
        std::string typed;
        bool canonical;
        bool ideographic;
    };
    const Row rows[] = {
        {"ideographic space for a space", " ", "\u3000", false, true},
        {"space for an ideographic space", "\u3000", " ", false, false},
        {"ASCII comma for the full-width comma", "\uFF0C", ",", false, true},
        {"full-width comma itself", "\uFF0C", "\uFF0C", true, true},
        {"enumeration comma is no comma in Chinese", "\uFF0C", "\u3001", false, false},
        {"ASCII comma for the ideographic comma", "\u3001", ",", false, true},
        {"full-width comma for the ideographic comma", "\u3001", "\uFF0C", false, true},
        {"half-width ideographic comma", "\u3001", "\uFF64", false, true},
        {"ASCII full stop for the ideographic one", "\u3002", ".", false, true},
        {"full-width full stop for the ideographic one", "\u3002", "\uFF0E", false, true},
        {"half-width ideographic full stop", "\u3002", "\uFF61", false, true},
        {"comma for a full stop", "\u3002", ",", false, false},
        {"ideographic full stop for an ASCII one", ".", "\u3002", false, false},
        {"full-width letter for a letter", "A", "\uFF21", false, false},
        {"a Han character", "\u98CE", "\u98CE", true, true},
        {"bare letter for accented", "\u00e9", "e", false, false},
        {"precomposed for decomposed", "e\u0301", "\u00e9", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (Practice::Forms forms : {Practice::Forms::canonical, Practice::Forms::ideographic}) {
            Practice p(row.target + "z", std::nullopt, forms);
            p.enter(row.typed, 0);
            const bool right = forms == Practice::Forms::canonical ? row.canonical : row.ideographic;
            EXPECT_THAT(p.marks(), ElementsAre(right)) << (right ? "right" : "wrong") << " expected";
            EXPECT_EQ(p.errors(), right ? 0 : 1);
        }
    }
    // Words are still counted by the passage's own spaces.
    Practice typed("\u671D \u66F8\u304F\u3001 \u591C\u3002", std::nullopt, Practice::Forms::ideographic);
    for (const char* c : {"\u671D", "\u3000", "\u66F8", "\u304F", ",", "\u3000", "\u591C", "."})
        typed.enter(c, 1);
    EXPECT_TRUE(typed.finished());
    EXPECT_EQ(typed.errors(), 0);
    EXPECT_EQ(typed.words(), 3);
}

// What a recorded test leaves behind, in this order.
struct Expect {
    int64_t attempts, errors, correct;
    std::vector<bool> marks;
    bool finished, active;
    std::optional<int64_t> accuracy;
    double elapsed;
    int64_t words;
};

TEST(Practice, RecordedTests) {
    struct Row {
        const char* name;
        std::string text;
        std::optional<int64_t> seconds;
        std::vector<Step> steps;
        Expect expect;
    };
    const Row rows[] = {
        {"empty text ignores all input",
         "",
         std::nullopt,
         {E("a", 0), T(5), U(6), E("b", 7)},
         {0, 0, 0, {}, false, false, std::nullopt, 0, 0}},
        {"ticks and undo before the first character change nothing",
         "abc",
         std::nullopt,
         {T(1), U(2), T(3)},
         {0, 0, 0, {}, false, false, std::nullopt, 0, 0}},
        {"a x backspace b c",
         "abc",
         std::nullopt,
         {E("a", 0), E("x", 1), U(2), E("b", 3), E("c", 4)},
         {4, 1, 3, {true, true, true}, true, false, 75, 4, 1}},
        {"one error without undo rounds up",
         "abcd",
         std::nullopt,
         {E("a", 0), E("x", 1), E("c", 2)},
         {3, 1, 2, {true, false, true}, false, true, 67, 2, 0}},
        {"62.5 percent rounds away from zero",
         "abcdefghij",
         std::nullopt,
         typed("abcdeXYZ", 0),
         {8, 3, 5, {true, true, true, true, true, false, false, false}, false, true, 63, 0, 0}},
        {"wrong last character finishes at once",
         "ab",
         std::nullopt,
         {E("a", 0), E("x", 1), U(2), E("b", 3)},
         {2, 1, 1, {true, false}, true, false, 50, 1, 1}},
        {"undo at position 0 does nothing",
         "abc",
         std::nullopt,
         {E("x", 0), U(1), U(2), E("a", 3)},
         {2, 1, 1, {true}, false, true, 50, 3, 0}},
        {"undo after the finish does nothing",
         "ab",
         std::nullopt,
         {E("a", 0), E("b", 1), U(2)},
         {2, 0, 2, {true, true}, true, false, 100, 1, 1}},
        {"timed test ticked past its limit stops at the limit",
         "abcdef",
         30,
         {E("a", 0), T(31), E("b", 32)},
         {1, 0, 1, {true}, true, false, 100, 30, 0}},
        {"character after the limit finishes without counting",
         "abcdef",
         30,
         {E("a", 0), E("b", 30.5)},
         {1, 0, 1, {true}, true, false, 100, 30, 0}},
        {"character at the limit is not counted",
         "abcdef",
         30,
         {E("a", 10), E("b", 40)},
         {1, 0, 1, {true}, true, false, 100, 30, 0}},
        {"timed test is finished by typing the whole passage",
         "ab",
         30,
         {E("a", 0), E("b", 2), T(40)},
         {2, 0, 2, {true, true}, true, false, 100, 2, 1}},
        {"limit of zero seconds finishes on the first character",
         "ab",
         0,
         {E("a", 0), E("b", 1)},
         {0, 0, 0, {}, true, false, std::nullopt, 0, 0}},
        {"clock never runs backwards",
         "abcdef",
         std::nullopt,
         {E("a", 10), T(12), T(11), E("b", 10.5)},
         {2, 0, 2, {true, true}, false, true, 100, 2, 0}},
        {"a NaN time stamp leaves the clock",
         "abcdef",
         std::nullopt,
         {E("a", 0), T(2), T(std::nan(""))},
         {1, 0, 1, {true}, false, true, 100, 2, 0}},
        {"words after typing ab c",
         "ab cd",
         std::nullopt,
         typed("ab c", 0),
         {4, 0, 4, {true, true, true, true}, false, true, 100, 0, 1}},
        {"words after the whole passage",
         "ab cd",
         std::nullopt,
         typed("ab cd", 0),
         {5, 0, 5, {true, true, true, true, true}, true, false, 100, 0, 2}},
        {"words of a timed test that ran out at ab c",
         "ab cd",
         10,
         typed("ab c", 0) + std::vector{T(10)},
         {4, 0, 4, {true, true, true, true}, true, false, 100, 10, 1}},
        {"a wrong space still counts as a word gap",
         "ab cd",
         std::nullopt,
         typed("abxc", 0),
         {4, 1, 3, {true, true, false, true}, false, true, 75, 0, 1}},
        {"decomposed input against a precomposed passage",
         "caf\u00e9",
         std::nullopt,
         {E("c", 0), E("a", 1), E("f", 2), E("e\u0301", 3)},
         {4, 0, 4, {true, true, true, true}, true, false, 100, 3, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Practice p(row.text, row.seconds);
        play(p, row.steps);
        const Expect& x = row.expect;
        EXPECT_EQ(p.attempts(), x.attempts);
        EXPECT_EQ(p.errors(), x.errors);
        EXPECT_EQ(p.correct(), x.correct);
        EXPECT_EQ(p.marks(), x.marks);
        EXPECT_EQ(p.finished(), x.finished);
        EXPECT_EQ(p.active(), x.active);
        EXPECT_EQ(p.accuracy(), x.accuracy);
        EXPECT_EQ(p.elapsed(), x.elapsed);
        EXPECT_EQ(p.words(), x.words);
        EXPECT_EQ(p.seconds(), row.seconds);
    }
}

TEST(Practice, EmptyTextHasNoSpeed) {
    Practice p("", 30);
    p.enter("a", 0);
    p.tick(20);
    EXPECT_EQ(p.wpm(), 0);
    EXPECT_EQ(p.raw(), 0);
    EXPECT_TRUE(p.samples().empty());
}

TEST(Practice, SpeedsCountFiveCharactersAWord) {
    struct Row {
        const char* name;
        std::string typed;
        double end;
        int64_t wpm, raw;
    };
    const std::string passage(40, 'a');
    const Row rows[] = {
        // 25 x 12 / 15 = 20; the raw speed counts the wrong ones as well.
        {"25 correct after 15 s", std::string(25, 'a'), 15, 20, 20},
        {"25 correct and 5 wrong after 15 s", std::string(25, 'a') + "bbbbb", 15, 20, 24},
        {"5 correct after 24 s is 2.5, rounded up", "aaaaa", 24, 3, 3},
        {"below a tenth of a second there is no speed", "aaaaa", 0.05, 0, 0},
        {"at a tenth of a second there is one", "a", 0.1, 120, 120},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Practice p(passage, std::nullopt);
        play(p, typed(row.typed, 0));
        p.tick(row.end);
        EXPECT_EQ(p.wpm(), row.wpm);
        EXPECT_EQ(p.raw(), row.raw);
    }
}

TEST(Practice, OneSamplePerCallAndWholeSecond) {
    struct Row {
        const char* name;
        std::optional<int64_t> seconds;
        std::vector<double> ticks;
        std::vector<int64_t> samples;
    };
    const Row rows[] = {
        {"ticks at 1, 2 and 3 s", std::nullopt, {1.0, 2.0, 3.0}, {60, 30, 20}},
        {"ticks within the first second", std::nullopt, {0.2, 0.4, 0.6}, {}},
        {"a late tick adds only one sample", std::nullopt, {5.0}, {12}},
        {"later ticks catch up one at a time",
         std::nullopt,
         {5.0, 5.0, 5.0, 5.0, 5.0, 5.0, 5.0},
         {12, 12, 12, 12, 12}},
        {"the tick that ends a timed test samples too", 2, {1.5, 2.5, 3.5, 4.5}, {40, 30}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Practice p("aaaaaaaaaa", row.seconds);
        play(p, typed("aaaaa", 0));
        for (double t : row.ticks) p.tick(t);
        EXPECT_EQ(p.samples(), row.samples);
    }
}

TEST(Practice, SamplesStopAtOneHour) {
    Practice p("aaaaaaaaaa", std::nullopt);
    play(p, typed("aaaaa", 0));
    for (int i = 0; i < 4000; ++i) p.tick(7200);
    EXPECT_EQ(p.samples().size(), 3600u);
    EXPECT_EQ(p.elapsed(), 7200);
}

TEST(Practice, EnterSamplesBeforeItCountsTheCharacter) {
    Practice p("aaaaaaaaaa", std::nullopt);
    play(p, typed("aaaaa", 0));
    p.enter("a", 1.0);
    EXPECT_THAT(p.samples(), ElementsAre(60));
    EXPECT_EQ(p.wpm(), 72);
}

TEST(Practice, NothingChangesOnceFinished) {
    Practice p("ab", std::nullopt);
    play(p, {E("a", 0), E("b", 1)});
    const Practice before = p;
    play(p, {E("c", 2), U(3), T(10), T(20)});
    EXPECT_EQ(p.marks(), before.marks());
    EXPECT_EQ(p.attempts(), before.attempts());
    EXPECT_EQ(p.elapsed(), before.elapsed());
    EXPECT_EQ(p.samples(), before.samples());
}

// Random sessions keep the invariants that the training log relies on.
TEST(Practice, RandomSessionsKeepTheInvariants) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::vector<std::string> keys = {"a", "b", " ", "\u00e9", "e\u0301"};
    for (int session = 0; session < 200; ++session) {
        std::optional<int64_t> seconds;
        if (random() % 2) seconds = static_cast<int64_t>(random() % 20);
        Practice p("ab \u00e9a b", seconds);
        double now = 0;
        for (int step = 0; step < 40; ++step) {
            now += static_cast<double>(random() % 1000) / 1000.0;
            bool wasFinished = p.finished();
            auto marks = p.marks();
            switch (random() % 3) {
            case 0:
                p.enter(keys[random() % keys.size()], now);
                break;
            case 1:
                p.undo(now);
                break;
            default:
                p.tick(now);
                break;
            }
            if (wasFinished) {
                ASSERT_EQ(p.marks(), marks);
            }
            ASSERT_LE(p.marks().size(), p.target().size());
            ASSERT_EQ(p.correct(), std::count(p.marks().begin(), p.marks().end(), true));
            ASSERT_GE(p.attempts(), static_cast<int64_t>(p.marks().size()));
            ASSERT_GE(p.attempts(), p.errors());
            if (seconds) {
                ASSERT_LE(p.elapsed(), static_cast<double>(*seconds));
            }
            ASSERT_LE(p.samples().size(), static_cast<size_t>(p.elapsed()));
        }
    }
}

} // namespace
