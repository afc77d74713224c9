#include <glide/char_class.h>

#include <array>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace glide::detail {

namespace {

CharClass::Kind kindOf(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return CharClass::letter;
    return u_charType(c) == U_DECIMAL_DIGIT_NUMBER ? CharClass::digit : CharClass::other;
}

CharClass::Mark markOf(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
        return CharClass::punctuation;
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL:
        return CharClass::symbol;
    default:
        return CharClass::none;
    }
}

int8_t groupOf(UChar32 c) {
    switch (c) {
    case '.':
        return 0;
    case ',':
        return 1;
    case '?':
        return 2;
    case '!':
        return 3;
    case ':':
        return 4;
    case ';':
    case 0x037E: // GREEK QUESTION MARK is canonically the semicolon
        return 5;
    case 0x0027:
    case 0x2019:
        return 6;
    case 0x002D:
    case 0x2010:
    case 0x2011:
        return 7;
    default:
        return -1;
    }
}

// Most typing is ASCII: answer it from a table filled once from ICU.
const std::array<CharClass, 128>& asciiTable() {
    static const std::array<CharClass, 128> table = [] {
        std::array<CharClass, 128> out{};
        for (UChar32 c = 0; c < 128; ++c) out[c] = CharClass{kindOf(c), markOf(c), groupOf(c)};
        return out;
    }();
    return table;
}

} // namespace

CharClass classify(std::string_view character) {
    if (character.empty()) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(character.data());
    if (bytes[0] < 0x80) {
        CharClass out = asciiTable()[bytes[0]];
        if (character.size() != 1) out.group = -1;
        return out;
    }
    const int32_t length = character.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(character.size());
    int32_t offset = 0;
    UChar32 c;
    U8_NEXT(bytes, offset, length, c);
    if (c < 0) return {};
    return CharClass{kindOf(c), markOf(c), offset == length ? groupOf(c) : int8_t(-1)};
}

} // namespace glide::detail
