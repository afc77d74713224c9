// The service's wire: the classes that stand for characters, and the frames both sides read.

#include <gtest/gtest.h>

#include <glide/char_class.h>
#include <glide/counter.h>

#include <unicode/utf8.h>

#include "input_test_util.h"
#include "platform/service/input_protocol.h"
#include "platform/translation.h"

using namespace keyglide;
using namespace keyglide::input_protocol;
using testsupport::input::rowName;

namespace {

bool sameClass(const glide::detail::CharClass& a, const glide::detail::CharClass& b) {
    return a.kind == b.kind && a.mark == b.mark && a.group == b.group;
}

std::string utf8(UChar32 c) {
    char bytes[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    return std::string(bytes, static_cast<size_t>(length));
}

// Whatever a character is, its token's representative is the same to the counter.
TEST(Tokens, EveryCodePointKeepsItsClass) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string character = utf8(c);
        const Token token = tokenOf(character);
        ASSERT_NE(token, Token::none);
        ASSERT_TRUE(
            sameClass(glide::detail::classify(representative(token)), glide::detail::classify(character)))
            << "U+" << std::hex << c;
    }
}

struct CharacterRow {
    const char* name;
    const char* character;
    Token token;
};

const CharacterRow characterRows[] = {
    {"latin letter", "q", Token::letter},
    {"decomposed e acute", "e\u0301", Token::letter},
    {"sharp s", "ß", Token::letter},
    {"cyrillic letter", "ж", Token::letter},
    {"greek letter", "λ", Token::letter},
    {"han character", "字", Token::letter},
    {"hiragana", "ひ", Token::letter},
    {"hangul syllable", "한", Token::letter},
    {"hebrew letter", "ש", Token::letter},
    {"devanagari with vowel sign", "कि", Token::letter},
    {"circled letter is a symbol too", "ⓩ", Token::symbolLetter},
    {"ascii digit", "7", Token::digit},
    {"arabic-indic digit", "٣", Token::digit},
    {"devanagari digit", "५", Token::digit},
    {"period", ".", Token::period},
    {"comma", ",", Token::comma},
    {"question mark", "?", Token::question},
    {"exclamation mark", "!", Token::exclamation},
    {"colon", ":", Token::colon},
    {"semicolon", ";", Token::semicolon},
    {"greek question mark is the semicolon", "\u037E", Token::semicolon},
    {"apostrophe", "'", Token::apostrophe},
    {"right single quotation mark", "’", Token::apostrophe},
    {"hyphen-minus", "-", Token::hyphen},
    {"non-breaking hyphen", "\u2011", Token::hyphen},
    {"inverted question mark", "¿", Token::punctuation},
    {"guillemet", "«", Token::punctuation},
    {"ideographic full stop", "。", Token::punctuation},
    {"em dash", "—", Token::punctuation},
    {"period with a combining mark is no period", ".\u0301", Token::punctuation},
    {"euro sign", "€", Token::symbol},
    {"plus", "+", Token::symbol},
    {"emoji", "😀", Token::symbol},
    {"emoji with skin tone", "👍🏽", Token::symbol},
    {"space", " ", Token::other},
    {"no-break space", "\u00A0", Token::other},
    {"roman numeral twelve", "Ⅻ", Token::letter},
    {"vulgar fraction", "½", Token::other},
};

void PrintTo(const CharacterRow& row, std::ostream* os) {
    *os << row.name;
}

class TokenTable : public ::testing::TestWithParam<CharacterRow> {};

TEST_P(TokenTable, CharacterGetsItsClassAndCountsTheSame) {
    const CharacterRow& row = GetParam();
    EXPECT_EQ(tokenOf(row.character), row.token);
    // Typed inside a word and alone, the class counts as the character does.
    glide::Counter byCharacter, byToken;
    int64_t t = 1000;
    for (const std::string& c : {std::string("a"), std::string(row.character), std::string("b"),
                                 std::string(" "), std::string(row.character), std::string(" ")}) {
        byCharacter.press(glide::Press::text(c), t);
        byToken.press(glide::Press::text(std::string(representative(tokenOf(c)))), t);
        t += 150;
    }
    byCharacter.stop(t, true);
    byToken.stop(t, true);
    EXPECT_EQ(byToken.rows, byCharacter.rows);
}

INSTANTIATE_TEST_SUITE_P(Scripts, TokenTable, ::testing::ValuesIn(characterRows), rowName<CharacterRow>);

TEST(Tokens, RepresentativesAreDistinctAndTypeOneCharacter) {
    std::vector<std::string_view> seen;
    for (uint8_t t = 1; t < tokenCount; ++t) {
        const auto token = static_cast<Token>(t);
        const std::string_view c = representative(token);
        SCOPED_TRACE(std::string(c));
        EXPECT_EQ(tokenOf(c), token);
        KeyEvent typed;
        typed.type = event_type::keyDown;
        typed.keyCode = key_code::other;
        typed.characters = std::string(c);
        EXPECT_EQ(translate(typed).kind(), glide::Press::Kind::text);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0);
        seen.push_back(c);
    }
    EXPECT_TRUE(representative(Token::none).empty());
}

KeyEvent keyDown(int64_t code, uint64_t flags, const char* characters) {
    KeyEvent e;
    e.type = event_type::keyDown;
    e.keyCode = code;
    e.flags = flags;
    e.characters = characters;
    e.sourceState = 1;
    return e;
}

TEST(ClassEvents, OnlyWhatTheCounterNeedsCrosses) {
    struct Row {
        const char* name;
        KeyEvent event;
        Event wire;
    };
    const Row rows[] = {
        {"a letter gives its class",
         keyDown(key_code::other, flag::leftShift, "Q"),
         {event_type::keyDown, key_code::other, flag::leftShift, false, false, Token::letter}},
        {"a shortcut gives no class",
         keyDown(key_code::other, flag::control | flag::leftControl, "\x03"),
         {event_type::keyDown, key_code::other, flag::control | flag::leftControl, false, false,
          Token::none}},
        {"backspace is its key code",
         keyDown(key_code::back, 0, "\b"),
         {event_type::keyDown, key_code::back, 0, false, false, Token::none}},
        {"a dead key gives nothing",
         keyDown(key_code::other, 0, ""),
         {event_type::keyDown, key_code::other, 0, false, false, Token::none}},
        {"an unnamed code is other",
         keyDown(42, 0, "x"),
         {event_type::keyDown, key_code::other, 0, false, false, Token::letter}},
        {"Fn's bit does not cross",
         keyDown(key_code::other, flag::function, "1"),
         {event_type::keyDown, key_code::other, 0, false, false, Token::digit}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(classEvent(row.event), row.wire);
    }
    KeyEvent repeat = keyDown(key_code::other, 0, "a");
    repeat.autorepeat = true;
    repeat.sourceState = -1;
    const Event wire = classEvent(repeat);
    EXPECT_TRUE(wire.autorepeat);
    EXPECT_TRUE(wire.synthetic);
    EXPECT_EQ(keyEvent(wire).sourceState, -1) << "the monitor decides whether it counts";
    EXPECT_EQ(keyEvent(wire).characters, "a");
}

TEST(Frames, EachKindRoundTrips) {
    FrameReader reader;
    const Event event{event_type::flagsChanged,
                      key_code::rightOption,
                      flag::option | flag::rightOption,
                      false,
                      true,
                      Token::none};
    std::string bytes = helloFrame("de_DE.UTF-8") + layoutFrame(2u, "German") +
                        layoutFrame(std::nullopt, "") + stateFrame(State::sessionChanged) +
                        eventFrame(event) + keymapFrame("xkb_keymap {};");
    // Byte by byte, as a slow socket would hand them over.
    std::vector<Frame> frames;
    for (char c : bytes) {
        ASSERT_TRUE(reader.append(&c, 1));
        while (auto f = reader.next()) frames.push_back(*f);
    }
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(reader.buffered(), 0u);
    auto hello = decodeHello(frames[0].payload);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->version, version);
    EXPECT_EQ(hello->locale, "de_DE.UTF-8");
    auto layout = decodeLayout(frames[1].payload);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->index, 2u);
    EXPECT_EQ(layout->name, "German");
    layout = decodeLayout(frames[2].payload);
    ASSERT_TRUE(layout);
    EXPECT_FALSE(layout->index);
    EXPECT_EQ(decodeState(frames[3].payload), State::sessionChanged);
    EXPECT_EQ(decodeEvent(frames[4].payload), event);
    EXPECT_EQ(frames[5].kind, Kind::keymap);
    EXPECT_EQ(frames[5].payload, "xkb_keymap {};");
}

TEST(Frames, MalformedPayloadsAreRefused) {
    const std::string good =
        eventFrame({event_type::keyDown, key_code::other, 0, false, false, Token::letter});
    std::string payload = good.substr(5);
    ASSERT_TRUE(decodeEvent(payload));
    struct Row {
        const char* name;
        size_t at;
        char value;
    };
    const Row rows[] = {
        {"unknown event type", 0, 99},
        {"a key code no table names", 1, 42},
        {"a flag bit outside the flags", 6, 0x40},
        {"unknown bits", 7, 4},
        {"a token past the last", 8, static_cast<char>(tokenCount)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bad = payload;
        bad[row.at] = row.value;
        EXPECT_FALSE(decodeEvent(bad));
    }
    EXPECT_FALSE(decodeEvent(payload.substr(1))) << "short";
    EXPECT_FALSE(decodeState(std::string(1, '\0')));
    EXPECT_FALSE(decodeState(std::string(1, char(99))));
    EXPECT_FALSE(decodeHello(std::string("\1\0../../etc", 11))) << "a locale is a name, not a path";
    EXPECT_FALSE(decodeLayout(std::string("\2\0\0\0\0", 5)));
    EXPECT_TRUE(validLocale("sr_RS.UTF-8@latin"));
    EXPECT_FALSE(validLocale(std::string(maxLocale + 1, 'a')));
}

TEST(Frames, ALengthPastTheLimitFailsTheReaderAtOnce) {
    FrameReader reader;
    const uint32_t length = static_cast<uint32_t>(maxFrame + 1);
    const char header[4] = {static_cast<char>(length & 0xff), static_cast<char>((length >> 8) & 0xff),
                            static_cast<char>((length >> 16) & 0xff), static_cast<char>(length >> 24)};
    EXPECT_FALSE(reader.append(header, 4)) << "refused before any of the frame is kept";
    EXPECT_TRUE(reader.failed());
    EXPECT_FALSE(reader.next());

    FrameReader empty;
    EXPECT_FALSE(empty.append("\0\0\0\0", 4)) << "a frame has at least its kind";

    // A frame within the limit is kept until it is complete, and no longer.
    FrameReader big;
    const std::string keymap = keymapFrame(std::string(maxFrame - 1, 'k'));
    ASSERT_TRUE(big.append(keymap.data(), keymap.size() - 1));
    EXPECT_FALSE(big.next());
    ASSERT_TRUE(big.append(keymap.data() + keymap.size() - 1, 1));
    auto f = big.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload.size(), maxFrame - 1);
    EXPECT_EQ(big.buffered(), 0u);
}

} // namespace
