#include <glide/counter.h>

#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <vector>

namespace {

using glide::Counter;
using glide::Press;
using glide::Stats;

Press T(std::string c) {
    return Press::text(std::move(c));
}

// One text press per code point; the test strings hold no combining sequences.
std::vector<Press> typed(std::string_view text) {
    std::vector<Press> out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        out.push_back(T(std::string(text.substr(i, n))));
        i += n;
    }
    return out;
}

std::vector<Press> operator+(std::vector<Press> a, const std::vector<Press>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Press> times(int n, const Press& p) {
    return std::vector<Press>(static_cast<size_t>(n), p);
}

// Feeds presses 100 ms apart, well inside the idle limit, and returns the time of the last one.
int64_t feed(Counter& counter, const std::vector<Press>& presses, int64_t start = 1000) {
    int64_t t = start;
    for (const auto& p : presses) {
        counter.press(p, t);
        t += 100;
    }
    return t - 100;
}

TEST(Press, CarriesItsKindAndOnlyTextCarriesACharacter) {
    struct Row {
        const char* name;
        Press press;
        Press::Kind kind;
    };
    const Row rows[] = {
        {"back", Press::back(), Press::Kind::back},
        {"forward", Press::forward(), Press::Kind::forward},
        {"enter", Press::enter(), Press::Kind::enter},
        {"modifier", Press::modifier(), Press::Kind::modifier},
        {"shortcut", Press::shortcut(), Press::Kind::shortcut},
        {"navigation", Press::navigation(), Press::Kind::navigation},
        {"dead", Press::dead(), Press::Kind::dead},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.press.kind(), row.kind);
        EXPECT_EQ(row.press.character(), "");
        EXPECT_NE(row.press, Press::text(""));
    }
    EXPECT_EQ(Press::text("é").kind(), Press::Kind::text);
    EXPECT_EQ(Press::text("é").character(), "é");
    EXPECT_EQ(Press::text("é"), Press::text("é"));
    EXPECT_NE(Press::text("é"), Press::text("e"));
    EXPECT_NE(Press::back(), Press::forward());
}

TEST(Counter, WordsAreRunsOfLettersDigitsAndJoinersWithALetter) {
    struct Row {
        const char* name;
        std::vector<Press> presses;
        int64_t words;
    };
    const Row rows[] = {
        {"two words, space and enter end them", typed("hi there") + std::vector{Press::enter()}, 2},
        {"a pending word is not yet counted", typed("hello"), 0},
        {"backspace past the start of a short word changes nothing",
         typed("ab") + times(3, Press::back()) + typed("cd "), 1},
        {"digits alone are no word", typed("12345 "), 0},
        {"a letter and a digit are a word", typed("a1 "), 1},
        {"other scripts' digits alone are no word", typed("٢٠٢٤ "), 0},
        {"apostrophe joins", typed("don't "), 1},
        {"typographic apostrophe joins", typed("it’s "), 1},
        {"hyphen-minus joins", typed("well-known co-op "), 2},
        {"hyphen and non-breaking hyphen join", typed("e‐mail e‑mail "), 2},
        {"a joiner cannot start a word", typed("-a "), 1},
        {"a trailing joiner keeps the word", typed("a' "), 1},
        {"two joiners in a row end the word", typed("a--b "), 2},
        {"joiners alone are no word", typed("-- "), 0},
        {"an en dash does not join", typed("well–known "), 2},
        {"the closing mark ends the word", typed("x! "), 1},
        {"brackets end words", typed("(a)"), 1},
        {"a symbol ends a word", typed("a+b "), 2},
        {"a modifier inside a word does not split it",
         typed("a") + std::vector{Press::modifier()} + typed("b "), 1},
        {"a dead key inside a word does not split it", typed("a") + std::vector{Press::dead()} + typed("b "),
         1},
        {"forward delete inside a word does not split it",
         typed("a") + std::vector{Press::forward()} + typed("b "), 1},
        {"a shortcut splits a word", typed("a") + std::vector{Press::shortcut()} + typed("b "), 2},
        {"navigation splits a word", typed("a") + std::vector{Press::navigation()} + typed("b "), 2},
        {"enter splits a word", typed("a") + std::vector{Press::enter()} + typed("b "), 2},
        {"Greek letters", typed("καλημέρα κόσμε "), 2},
        {"Cyrillic letters", typed("привет мир "), 2},
        {"CJK ideographs", typed("日本語 "), 1},
        {"letters that are also symbols", typed("ⒶⒷ 🅐🅑 🅰🅱 "), 3},
        {"kana", typed("ひらがな "), 1},
        {"accented Latin", typed("café naïve Ærø "), 3},
        {"a decomposed accent inside a word", {T("c"), T("a"), T("f"), T("e\u0301"), T("s"), T(" ")}, 1},
        {"a letter with a combining accent is a letter", {T("e\u0301"), T(" ")}, 1},
        {"ill-formed text ends a word", {T("a"), T("\xff"), T("b"), T(" ")}, 2},
        {"empty text ends a word", {T("a"), T(""), T("b"), T(" ")}, 2},
        // The tail keeps the newest 128 units and remembers a dropped letter.
        {"130 letters, all erased and more", times(130, T("x")) + times(130, Press::back()) + typed(" "), 0},
        {"130 letters, erasing into the forgotten part",
         times(130, T("x")) + times(129, Press::back()) + typed(" "), 0},
        {"130 letters, erased down to what the tail keeps",
         times(130, T("x")) + times(128, Press::back()) + typed(" "), 1},
        {"an uncertain word ignores further letters",
         times(130, T("x")) + times(129, Press::back()) + typed("abc "), 0},
        {"the word after an uncertain one counts",
         times(130, T("x")) + times(129, Press::back()) + typed("abc ok "), 1},
        {"a letter dropped from a long run of digits still counts",
         typed("a") + times(200, T("7")) + typed(" "), 1},
        {"a long run of digits is no word", times(200, T("7")) + typed(" "), 0},
        {"a letter at the end of a long run of digits counts", times(200, T("7")) + typed("a "), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Counter counter;
        feed(counter, row.presses);
        EXPECT_EQ(counter.rows[""].words, row.words);
    }
}

TEST(Counter, TextPressesCountMarksAndSymbols) {
    // mark: index into marks, or -1; symbol: counted as a symbol.
    struct Row {
        const char* name;
        std::string character;
        int mark;
        bool symbol;
    };
    const Row rows[] = {
        {"full stop", ".", 0, false},
        {"comma", ",", 1, false},
        {"question mark", "?", 2, false},
        {"exclamation mark", "!", 3, false},
        {"colon", ":", 4, false},
        {"semicolon", ";", 5, false},
        {"apostrophe", "'", 6, false},
        {"right single quotation mark", "’", 6, false},
        {"hyphen-minus", "-", 7, false},
        {"hyphen", "‐", 7, false},
        {"non-breaking hyphen", "‑", 7, false},
        {"bracket", "(", 8, false},
        {"guillemet", "«", 8, false},
        {"em dash", "—", 8, false},
        {"low line", "_", 8, false},
        {"inverted question mark", "¿", 8, false},
        {"ideographic full stop", "。", 8, false},
        {"Greek question mark, canonically the semicolon", "\u037e", 5, false},
        {"a mark with a combining accent is other punctuation", ".\u0301", 8, false},
        {"plus", "+", -1, true},
        {"euro", "€", -1, true},
        {"circumflex", "^", -1, true},
        {"emoji", "😀", -1, true},
        // Letters that are also symbols: Alphabetic and category So.
        {"circled letter", "Ⓐ", -1, true},
        {"squared letter", "🄰", -1, true},
        {"negative squared letter", "🅰", -1, true},
        {"space", " ", -1, false},
        {"letter", "ß", -1, false},
        {"digit", "7", -1, false},
        {"ill-formed", "\xe2\x80", -1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Counter counter;
        counter.press(T(row.character), 0);
        const Stats& s = counter.rows[""];
        std::vector<int64_t> marks(9, 0);
        if (row.mark >= 0) marks[static_cast<size_t>(row.mark)] = 1;
        EXPECT_EQ(s.marks, marks);
        EXPECT_EQ(s.symbols, row.symbol ? 1 : 0);
        EXPECT_EQ(s.chars, 1);
        EXPECT_EQ(s.keys, 1);
    }
}

TEST(Counter, EveryPressCountsAsAKeyAndByItsKind) {
    Counter counter;
    const int64_t end = feed(counter, typed("hi there") + std::vector{Press::enter()}, 0);
    Stats expected(2, 8, 9, end + 1000);
    counter.tick(end + 5000);
    EXPECT_EQ(counter.rows[""], expected);

    Counter kinds;
    feed(kinds, {Press::back(), Press::back(), Press::forward(), Press::modifier(), Press::modifier(),
                 Press::modifier(), Press::shortcut(), Press::navigation(), Press::dead(), T("a"), T(",")});
    const Stats& s = kinds.rows[""];
    EXPECT_EQ(s.keys, 11);
    EXPECT_EQ(s.back, 2);
    EXPECT_EQ(s.forward, 1);
    EXPECT_EQ(s.mods, 3);
    EXPECT_EQ(s.shortcuts, 1);
    EXPECT_EQ(s.chars, 2);
    EXPECT_EQ(s.marks[1], 1);
    EXPECT_EQ(s.words, 1);
}

TEST(Counter, AWordGoesToTheBucketOfItsLastLetterOrDigit) {
    struct Row {
        const char* name;
        std::vector<Press> inA, inB;
        int64_t wordsA, wordsB;
    };
    const Row rows[] = {
        {"finished in the new bucket", typed("ab"), typed("c "), 0, 1},
        {"only its end in the new bucket", typed("ab"), typed(" "), 1, 0},
        {"a joiner in the new bucket", typed("ab"), typed("'"), 1, 0},
        {"a digit in the new bucket", typed("ab"), typed("1."), 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Counter counter;
        counter.bucket = "A";
        const int64_t t = feed(counter, row.inA);
        counter.bucket = "B";
        const int64_t end = feed(counter, row.inB, t + 100);
        counter.stop(end + 100, true);
        EXPECT_EQ(counter.rows["A"].words, row.wordsA);
        EXPECT_EQ(counter.rows["B"].words, row.wordsB);
        EXPECT_EQ(counter.rows["A"].chars, static_cast<int64_t>(row.inA.size()));
        EXPECT_EQ(counter.rows["B"].chars, static_cast<int64_t>(row.inB.size()));
    }
}

TEST(Counter, ATypingPressOpensOneSecondOfActiveTime) {
    constexpr int64_t start = std::numeric_limits<int64_t>::min();
    constexpr int64_t end = std::numeric_limits<int64_t>::max();
    // A step is a press (text "a") or a tick at a time, and the active ms of the row after it.
    struct Step {
        bool press;
        int64_t at;
        int64_t ms;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    const Row rows[] = {
        {"gaps over a second count one second",
         {{true, 0, 0}, {true, 300, 300}, {true, 2000, 1300}, {false, 5000, 2300}, {false, 9000, 2300}}},
        {"a second split at the boundary", {{true, 900, 0}, {false, 1500, 600}, {false, 1800, 900}}},
        {"ticks accrue as they go",
         {{true, 0, 0}, {false, 250, 250}, {false, 700, 700}, {false, 1200, 1000}}},
        {"the run ended by idleness adds nothing later",
         {{true, 0, 0}, {false, 5000, 1000}, {false, 5500, 1000}, {true, 6000, 1000}, {false, 7000, 2000}}},
        // A caller's clock that steps back ends the run: the step is not walked and credits nothing.
        {"a tick far back, then forward again",
         {{true, 2'000'000'000'000, 0},
          {false, 2'000'000'000'500, 500},
          {false, 1'000'000'000'000, 500},
          {false, 2'000'000'000'900, 500}}},
        // The ends of the 64-bit clock: the second a press opens stops at the last millisecond.
        {"a press at the last second of the clock", {{true, end - 300, 0}, {false, end, 300}}},
        {"a press a second before the end",
         {{true, end - 1300, 0}, {false, end - 900, 400}, {false, end, 1000}}},
        {"from the first millisecond of the clock to the last", {{true, start, 0}, {false, end, 1000}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Counter counter;
        for (const auto& step : row.steps) {
            SCOPED_TRACE(step.at);
            if (step.press)
                counter.press(T("a"), step.at);
            else
                counter.tick(step.at);
            EXPECT_EQ(counter.rows[""].ms, step.ms);
        }
    }
}

TEST(Counter, OnlyTypingPressesOpenActiveTime) {
    struct Row {
        const char* name;
        Press press;
        int64_t ms;
    };
    const Row rows[] = {
        {"text", T("a"), 1000},
        {"back", Press::back(), 1000},
        {"forward", Press::forward(), 1000},
        {"enter", Press::enter(), 1000},
        {"modifier", Press::modifier(), 0},
        {"shortcut", Press::shortcut(), 0},
        {"navigation", Press::navigation(), 0},
        {"dead", Press::dead(), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Counter counter;
        counter.press(row.press, 0);
        counter.tick(3000);
        EXPECT_EQ(counter.rows[""].ms, row.ms);
    }
    // Nor do they extend the second that a typing press opened.
    Counter counter;
    counter.press(T("a"), 0);
    counter.press(Press::modifier(), 900);
    counter.press(Press::shortcut(), 950);
    counter.tick(3000);
    EXPECT_EQ(counter.rows[""].ms, 1000);
}

TEST(Counter, ActiveTimeGoesToTheBucketInForceWhenItIsAccrued) {
    Counter counter;
    counter.bucket = "A";
    counter.press(T("a"), 0);
    counter.bucket = "B";
    counter.press(T("b"), 400);
    counter.tick(600);
    counter.bucket = "C";
    counter.tick(3000);
    EXPECT_EQ(counter.rows["A"].ms, 0);
    EXPECT_EQ(counter.rows["B"].ms, 600);
    EXPECT_EQ(counter.rows["C"].ms, 800);
    EXPECT_EQ(counter.total().ms, 1400);
}

TEST(Counter, FiveIdleSecondsEndTheRun) {
    struct Row {
        const char* name;
        int64_t gap;
        bool tick;
        int64_t words;
        bool live;
    };
    const Row rows[] = {
        {"a press 4999 ms later keeps the run", 4999, false, 0, true},
        {"a press 5000 ms later ends it", 5000, false, 1, false},
        {"a tick 4999 ms later keeps the run", 4999, true, 0, true},
        {"a tick 5000 ms later ends it", 5000, true, 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Counter counter;
        // 60 letters over 12 s leave a live speed and a pending word.
        int64_t t = 0;
        for (int i = 0; i < 60; ++i, t += 200) counter.press(T("x"), t);
        const int64_t last = t - 200;
        if (row.tick)
            counter.tick(last + row.gap);
        else
            counter.press(Press::modifier(), last + row.gap);
        EXPECT_EQ(counter.rows[""].words, row.words);
        EXPECT_EQ(counter.live().has_value(), row.live);
    }
}

TEST(Counter, LiveSpeedNeedsFiveActiveSeconds) {
    struct Row {
        const char* name;
        int presses;
        int64_t tickAt;
        std::optional<int64_t> live;
    };
    const Row rows[] = {
        // presses every 200 ms from 0
        {"nothing typed", 0, 1000, std::nullopt},
        {"4999 ms active", 21, 4999, std::nullopt},
        {"5000 ms active", 21, 5000, 50},
        {"50 characters in 10000 ms", 50, 10000, 60},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Counter counter;
        for (int i = 0; i < row.presses; ++i) counter.press(T("x"), i * 200);
        counter.tick(row.tickAt);
        EXPECT_EQ(counter.live(), row.live);
    }
}

TEST(Counter, LiveSpeedCoversTheLastMinuteOnly) {
    Counter counter;
    // 30 fast seconds (4 characters a second), then one character a second.
    for (int64_t t = 0; t < 30000; t += 250) counter.press(T("x"), t);
    for (int64_t t = 30000; t <= 88000; t += 1000) counter.press(T("x"), t);
    // Seconds 29 to 88 are in the window: 4 + 59 characters over 59999 ms.
    counter.tick(88999);
    EXPECT_EQ(counter.live(), 13);
    // Second 29 has left: 59 characters over 59000 ms.
    counter.tick(89000);
    EXPECT_EQ(counter.live(), 12);
    EXPECT_EQ(counter.rows[""].chars, 120 + 59);
}

TEST(Counter, StopEndsTheRunWithOrWithoutThePendingWord) {
    for (bool finish : {false, true}) {
        SCOPED_TRACE(finish ? "finish" : "discard");
        Counter counter;
        int64_t t = 0;
        for (int i = 0; i < 38; ++i, t += 200) counter.press(T(i % 8 == 7 ? " " : "x"), t);
        ASSERT_EQ(counter.rows[""].words, 4);
        ASSERT_TRUE(counter.live().has_value());
        counter.stop(t + 300, finish);
        EXPECT_EQ(counter.rows[""].words, finish ? 5 : 4);
        EXPECT_EQ(counter.live(), std::nullopt);
        EXPECT_EQ(counter.rows[""].ms, t + 300);
        // No run: later ticks add nothing, and the next word starts fresh.
        counter.tick(t + 2000);
        EXPECT_EQ(counter.rows[""].ms, t + 300);
        feed(counter, typed("ok "), t + 3000);
        EXPECT_EQ(counter.rows[""].words, finish ? 6 : 5);
    }
}

TEST(Counter, TotalSumsEveryRow) {
    Counter empty;
    EXPECT_EQ(empty.total(), Stats(0, 0, 0, 0));
    EXPECT_EQ(empty.total().marks.size(), 9u);

    Counter counter;
    counter.bucket = "A";
    feed(counter, typed("one, two. "), 0);
    counter.bucket = "B";
    feed(counter, typed("three! ") + std::vector{Press::back()}, 5000);
    counter.stop(20000, true);
    const Stats total = counter.total();
    EXPECT_EQ(total, counter.rows["A"] + counter.rows["B"]);
    EXPECT_EQ(total.words, 3);
    EXPECT_EQ(total.chars, 17);
    EXPECT_EQ(total.keys, 18);
    EXPECT_EQ(total.back, 1);
    EXPECT_EQ(total.marks, (std::vector<int64_t>{1, 1, 0, 1, 0, 0, 0, 0, 0}));
}

TEST(Counter, TheOwnerMayReplaceRowsBetweenPresses) {
    Counter counter;
    counter.bucket = "A";
    feed(counter, typed("abc"), 0);
    counter.rows.clear();
    counter.press(T("d"), 300);
    counter.rows = glide::Rows{{"A", Stats(7, 0, 0, 0)}, {"Z", Stats()}};
    counter.press(T(" "), 400);
    EXPECT_EQ(counter.rows["A"].words, 8);
    EXPECT_EQ(counter.rows["A"].chars, 1);
    EXPECT_EQ(counter.rows["A"].ms, 100);
    // A row given with fewer marks than usual is counted where it has room.
    counter.rows["A"].marks = {0, 0};
    counter.press(T("."), 500);
    counter.press(T(","), 600);
    counter.press(T("!"), 700);
    EXPECT_EQ(counter.rows["A"].marks, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(counter.rows["A"].chars, 4);
}

TEST(Counter, CopiesAreIndependent) {
    Counter counter;
    feed(counter, typed("ab"), 0);
    Counter copy = counter;
    feed(copy, typed("c "), 200);
    feed(counter, typed("1"), 200);
    counter.stop(5000, false);
    EXPECT_EQ(copy.rows[""].words, 1);
    EXPECT_EQ(copy.rows[""].chars, 4);
    EXPECT_EQ(counter.rows[""].words, 0);
    EXPECT_EQ(counter.rows[""].chars, 3);
}

} // namespace
