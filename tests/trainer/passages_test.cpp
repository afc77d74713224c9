// Passages: the word lists as stored, the daily run, shuffled blocks, punctuation, capitals and
// the line layout, with the worked examples and properties over many random passages.
#include "trainer/passages.h"

#include <glide/practice.h>
#include <glide/training_log.h>

#include <gtest/gtest.h>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>

using namespace keyglide;

namespace {

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    size_t from = 0;
    for (size_t to; (to = text.find(' ', from)) != std::string::npos; from = to + 1)
        words.push_back(text.substr(from, to - from));
    words.push_back(text.substr(from));
    return words;
}

std::multiset<std::string> bag(std::vector<std::string>::const_iterator from,
                               std::vector<std::string>::const_iterator to) {
    return {from, to};
}

bool isNfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) &&
           nfc->isNormalized(
               icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size()))), status) &&
           U_SUCCESS(status);
}

// Each word of a list, and its capitalized form, to the word as listed.
std::map<std::string, std::string> listed(const std::vector<std::string>& list) {
    std::map<std::string, std::string> words;
    for (const std::string& word : list) {
        words[word] = word;
        words[capitalized(word)] = word;
    }
    return words;
}

// The word as it was in the list: punctuation taken off and the capital undone; empty when none.
std::string fromList(const std::map<std::string, std::string>& words, std::string shown) {
    for (const char* mark : {".", ",", "\uFF0C", "\u3001", "\u3002"}) {
        const std::string_view m(mark);
        if (shown.size() > m.size() && shown.ends_with(m)) shown.resize(shown.size() - m.size());
    }
    const auto found = words.find(shown);
    return found == words.end() ? std::string() : found->second;
}

} // namespace

TEST(WordLists, AreStoredAsGiven) {
    const size_t counts[] = {51, 49, 44, 46, 41, 37, 45, 40, 41, 39, 45, 45, 43};
    const char* first[] = {"light", "Licht",   "luz",    "lumière", "阳光",  "φως",   "ljus",
                           "valo",  "światło", "світло", "luz",     "licht", "ひかり"};
    const char* last[] = {"warm", "warm", "agua", "eau",  "温暖",  "νερό",  "vatten",
                          "vesi", "woda", "вода", "água", "water", "温かい"};
    for (int lang = 0; lang < 13; ++lang) {
        SCOPED_TRACE(lang);
        const std::string_view list = wordLists[size_t(lang)];
        EXPECT_TRUE(isNfc(list));
        EXPECT_EQ(list.find("  "), std::string_view::npos);
        EXPECT_NE(list.front(), ' ');
        EXPECT_NE(list.back(), ' ');
        const std::vector<std::string> words = listWords(lang);
        EXPECT_EQ(words.size(), counts[lang]);
        EXPECT_EQ(words.front(), first[lang]);
        EXPECT_EQ(words.back(), last[lang]);
        EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size()) << "a word twice";
    }
}

TEST(Compose, TheDailyRunIsTheDaysWordsWithoutPunctuation) {
    const std::vector<std::string> expected =
        split("bridge train quiet night fresh smile wind river stone new long window city summer house write "
              "rain book dream warm cloud sea trail time friend");
    for (bool punctuation : {false, true})
        for (bool timed : {false, true}) {
            PassageOptions options{0, true, timed, 60, punctuation, 19723};
            EXPECT_EQ(compose(options), expected) << "punctuation " << punctuation << ", timed " << timed;
        }
    for (int lang = 0; lang < 13; ++lang) {
        PassageOptions options{lang, true, false, 10, false, 20000};
        EXPECT_EQ(compose(options), glide::TrainingLog::daily(listWords(lang), 20000)) << lang;
    }
}

TEST(Compose, PunctuationMakesSentencesOfSeven) {
    const std::vector<std::string> english = listWords(0);
    const std::vector<std::string> ten(english.begin(), english.begin() + 10);
    EXPECT_EQ(joinWords(punctuated(ten, 0)),
              "Light morning write, quick quiet blue river. Window desk paper.");
    struct Row {
        const char* name;
        int lang;
        std::vector<std::string> words;
        const char* text;
    };
    const Row rows[] = {
        {"one word is a sentence", 0, {"sea"}, "Sea."},
        {"the eighth word starts a sentence and ends the passage", 0, split("a b c d e f g h"),
         "A b c, d e f g. H."},
        {"a capital noun stays", 1, split("Licht Morgen schreiben"), "Licht Morgen schreiben."},
        {"Greek has the Latin marks", 5, split("φως πρωί γράφω γρήγορα"), "Φως πρωί γράφω, γρήγορα."},
        {"no case; Chinese marks", 4, split("阳光 早晨 写字 快速 安静 蓝色 河流 窗户"),
         "阳光 早晨 写字， 快速 安静 蓝色 河流。 窗户。"},
        {"no case; Japanese marks", 12, split("朝 書く 速い 静か"), "朝 書く 速い、 静か。"},
        {"a single Chinese word", 4, {"风"}, "风。"},
        {"nothing", 4, {}, ""},
    };
    for (const Row& row : rows) EXPECT_EQ(joinWords(punctuated(row.words, row.lang)), row.text) << row.name;
}

TEST(Compose, CapitalsUseFullCaseMappingOnTheFirstCharacterOnly) {
    struct Row {
        const char* word;
        const char* expected;
    };
    const Row rows[] = {
        {"light", "Light"},   {"écrire", "Écrire"},   {"e\u0301crire", "\u00c9crire"},
        {"ήρεμα", "Ήρεμα"},   {"σας", "Σας"},         {"ßx", "SSx"},
        {"ǆem", "Ǆem"},       {"światło", "Światło"}, {"ひかり", "ひかり"},
        {"Brücke", "Brücke"}, {"ёлка", "Ёлка"},       {"", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(capitalized(row.word), row.expected) << row.word;
}

TEST(Compose, WordTestsAreBlocksOfTheWholeListShuffledIndependently) {
    std::mt19937_64 random(7);
    const std::vector<std::string> list = listWords(0);
    const auto all = bag(list.begin(), list.end());
    PassageOptions options{0, false, false, 100, false, 0};
    bool differ = false;
    for (int run = 0; run < 20; ++run) {
        const std::vector<std::string> words = compose(options, random);
        ASSERT_EQ(words.size(), 100u);
        EXPECT_EQ(bag(words.begin(), words.begin() + 51), all) << "the first block holds every word once";
        const auto rest = bag(words.begin() + 51, words.end());
        EXPECT_EQ(std::set<std::string>(rest.begin(), rest.end()).size(), 49u) << "no word twice in a block";
        for (const std::string& word : rest) EXPECT_TRUE(all.count(word)) << word;
        differ = differ || !std::equal(words.begin(), words.begin() + 49, words.begin() + 51);
    }
    EXPECT_TRUE(differ) << "the blocks are shuffled apart";

    options.timed = true;
    options.length = 15;
    EXPECT_EQ(compose(options, random).size(), 1000u) << "a timed test runs on its time limit";
    options.punctuation = true;
    options.length = 120;
    EXPECT_EQ(compose(options, random).back().back(), '.');
}

// Only the offered lengths reach a word test; any other holds at most as many words as a timed
// test, however many were asked for.
TEST(Compose, AbsurdWordCountsAreClamped) {
    std::mt19937_64 random(7);
    struct Row {
        int64_t length;
        size_t words;
    };
    const Row rows[] = {
        {1000, 1000}, {1001, 1000}, {int64_t{1} << 40, 1000}, {std::numeric_limits<int64_t>::max(), 1000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        const PassageOptions options{0, false, false, row.length, false, 0};
        EXPECT_EQ(passageWordCount(options), static_cast<int64_t>(row.words));
        EXPECT_EQ(compose(options, random).size(), row.words);
    }
}

TEST(Wrap, ClosesALineBeforeTheWordThatWouldOverflowIt) {
    const std::vector<std::string> english = listWords(0);
    const std::vector<std::string> twelve(english.begin(), english.begin() + 12);
    EXPECT_EQ(wrap(twelve, 0), (Ranges{{0, 37}, {37, 72}}));

    struct Row {
        const char* name;
        std::vector<std::string> words;
        int lang;
        Ranges expected;
    };
    const std::string long40(40, 'x');
    const Row rows[] = {
        {"a long word gets a line of its own", {"a", long40, "b"}, 0, {{0, 2}, {2, 43}, {43, 44}}},
        {"a long word first", {long40, "b"}, 0, {{0, 41}, {41, 42}}},
        {"exactly the width fits, its space too", {std::string(36, 'y'), "z"}, 0, {{0, 37}, {37, 38}}},
        {"no words", {}, 0, {{0, 0}}},
        // 阳光 is two characters: 9 words of 2 + space are 27, the tenth makes 29 + 1.
        {"Chinese at 29", std::vector<std::string>(11, "阳光"), 4, {{0, 30}, {30, 32}}},
        {"Japanese at 29", std::vector<std::string>(11, "森林"), 12, {{0, 30}, {30, 32}}},
        {"Greek at 37", std::vector<std::string>(13, "φως"), 5, {{0, 36}, {36, 51}}},
        {"a cluster of several code points counts once", {"e\u0301e\u0301", "x"}, 0, {{0, 4}}},
    };
    for (const Row& row : rows) EXPECT_EQ(wrap(row.words, row.lang), row.expected) << row.name;
}

TEST(Passages, HoldForManyRandomPassagesInEveryLanguage) {
    const uint64_t seed = std::random_device{}();
    std::mt19937_64 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    const int64_t lengths[] = {10, 25, 50, 100};
    for (int lang = 0; lang < 13; ++lang) {
        const std::vector<std::string> list = listWords(lang);
        const auto known = listed(list);
        for (int run = 0; run < 12; ++run) {
            PassageOptions options{lang, false, run % 4 == 3, lengths[run % 4], run % 2 == 1, 0};
            const std::vector<std::string> words = compose(options, random);
            SCOPED_TRACE("lang " + std::to_string(lang) + ", run " + std::to_string(run));
            ASSERT_EQ(int64_t(words.size()), passageWordCount(options));
            // Every block of one list length is a permutation of the list (the last may be cut).
            for (size_t from = 0; from < words.size(); from += list.size()) {
                const size_t to = std::min(words.size(), from + list.size());
                std::set<std::string> seen;
                for (size_t i = from; i < to; ++i) {
                    const std::string word = fromList(known, words[i]);
                    ASSERT_FALSE(word.empty()) << words[i];
                    EXPECT_TRUE(seen.insert(word).second) << word << " twice in one block";
                }
                if (to - from == list.size()) {
                    EXPECT_EQ(seen.size(), list.size());
                }
            }
            const Ranges chunks = wrap(words, lang);
            const std::string passage = joinWords(words);
            const glide::Practice test(passage, std::nullopt);
            ASSERT_FALSE(chunks.empty());
            EXPECT_EQ(chunks.front().first, 0);
            EXPECT_EQ(chunks.back().second, int64_t(test.target().size())) << "counts as the test does";
            for (size_t i = 0; i < chunks.size(); ++i) {
                if (i > 0) {
                    EXPECT_EQ(chunks[i].first, chunks[i - 1].second);
                }
                const int64_t from = chunks[i].first, to = chunks[i].second;
                EXPECT_LT(from, to);
                // A line holds whole words: it starts after a space and ends after one (or the text).
                const bool closed = to < int64_t(test.target().size());
                if (from > 0) {
                    EXPECT_EQ(test.target()[size_t(from - 1)], " ");
                }
                if (closed) {
                    EXPECT_EQ(test.target()[size_t(to - 1)], " ");
                }
                // Without its trailing space a line is at most the width, unless it is one word.
                const int64_t shown = to - from - (closed ? 1 : 0);
                const auto end = test.target().begin() + from + shown;
                if (shown > lineWidth(lang)) {
                    EXPECT_EQ(std::find(test.target().begin() + from, end, " "), end)
                        << "line " << i << " overflows";
                }
            }
        }
    }
}
