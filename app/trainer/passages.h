#pragma once

// The trainer's passages: the built-in word lists of the thirteen test languages, the words of a
// test and their layout in display lines. Plain C++ (ICU for case and grapheme clusters), no Qt.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keyglide {

// One list per test language, in the order of supportedLanguages: words in NFC, separated by
// single spaces.
extern const std::array<std::string_view, 13> wordLists;

struct PassageOptions {
    int lang = 0;        // index into wordLists; an index outside it reads as 0
    bool daily = false;  // the day's fixed words, no punctuation, no time limit
    bool timed = true;   // a time limit rather than a number of words
    int64_t length = 30; // seconds of a timed test or words of a word test
    bool punctuation = false;
    int64_t day = 0; // today's day number, for the daily run
};

// The words of entry `lang` of wordLists.
std::vector<std::string> listWords(int lang);

// How many words a passage holds: 25 for a daily run, 1000 for a timed test (it ends on its time
// limit), otherwise the length, up to 1000.
int64_t passageWordCount(const PassageOptions& options);

// The words of a passage: the daily run's words, or independently shuffled copies of the whole
// list one after the other; then capitals, commas and full stops when asked for (never in a
// daily run). The second form shuffles with `random`, so that a test can repeat a passage.
std::vector<std::string> compose(const PassageOptions& options);
std::vector<std::string> compose(const PassageOptions& options, std::mt19937_64& random);

// Capitals, commas and full stops over words at positions 0, 1, 2, …: a capital on every seventh
// word from the first, a comma after the third of every seven, a full stop after the seventh and
// after the last. The marks are those of language `lang`: "，" "。" in Chinese, "、" "。" in
// Japanese, "," "." in the others.
std::vector<std::string> punctuated(std::vector<std::string> words, int lang);

// The comma and the full stop of passages in language `lang`.
std::string_view commaMark(int lang);
std::string_view stopMark(int lang);

// Chinese and Japanese are typed with an input method, which types the ideographic space and its
// own forms of the marks: Practice counts those as right there, and only there.
bool typedWithInputMethod(int lang);

// The words joined with single spaces.
std::string joinWords(const std::vector<std::string>& words);

// The display lines of the passage of `words`: half-open ranges of character positions, each
// ending after the space that follows its last word. Lines hold whole words and close before the
// word that would make them longer than lineWidth(lang); a longer word gets a line of its own.
std::vector<std::pair<int64_t, int64_t>> wrap(const std::vector<std::string>& words, int lang);

// 29 characters for Chinese and Japanese, 37 for the others.
int64_t lineWidth(int lang);

// The number of extended grapheme clusters of `text`: characters as a typing test counts them.
int64_t characterCount(std::string_view text);

// The extended grapheme clusters of `text`, as a typing test splits its passage.
std::vector<std::string> splitCharacters(std::string_view text);

// `word` with its first character in upper case (full case mapping: "ß" gives "SS"); the rest
// stays as it is, and characters without case are unchanged.
std::string capitalized(std::string_view word);

} // namespace keyglide
