#pragma once

#include <cstdint>
#include <string_view>

// The counter's own view of a typed character. Public so that a party that must not see the
// character (the input service's client) can be handed its class and count exactly the same.

namespace glide::detail {

// What the word detector and the mark counters need to know about one typed character.
struct CharClass {
    // For the word detector: the Alphabetic property, else general category Nd.
    enum Kind : uint8_t { other, letter, digit };
    // For the mark counters, by general category alone: a letter can be a symbol too (Ⓐ is So).
    enum Mark : uint8_t { none, punctuation, symbol };
    Kind kind = other;
    Mark mark = none;
    // Index of the marks entry the character belongs to when it is one of the listed marks
    // (0 "." … 6 apostrophes, 7 hyphens), else -1. Groups 6 and 7 join the parts of a word.
    int8_t group = -1;
};

// Classes come from the first code point; the mark groups need the whole character to be that
// mark. Ill-formed UTF-8 or an empty string is `other`.
CharClass classify(std::string_view character);

} // namespace glide::detail
