#include "input_protocol.h"

#include <algorithm>
#include <array>

#include <glide/char_class.h>

#include "platform/translation.h"

namespace keyglide::input_protocol {

namespace {

// The keys the monitor's tables name; every other key is `other` on the wire.
constexpr std::array<int64_t, 23> namedKeys{
    key_code::back,         key_code::forwardDelete,
    key_code::enter,        key_code::tab,
    key_code::keypadEnter,  key_code::escape,
    key_code::home,         key_code::pageUp,
    key_code::end,          key_code::pageDown,
    key_code::left,         key_code::right,
    key_code::down,         key_code::up,
    key_code::capsLock,     key_code::leftShift,
    key_code::rightShift,   key_code::leftControl,
    key_code::rightControl, key_code::leftOption,
    key_code::rightOption,  key_code::leftCommand,
    key_code::rightCommand,
};

constexpr uint64_t knownFlags = flag::control | flag::option | flag::command | flag::leftShift |
                                flag::rightShift | flag::leftControl | flag::rightControl | flag::leftOption |
                                flag::rightOption | flag::leftCommand | flag::rightCommand;

bool named(int64_t code) {
    return std::find(namedKeys.begin(), namedKeys.end(), code) != namedKeys.end();
}

bool knownType(uint32_t type) {
    return type == event_type::keyDown || type == event_type::flagsChanged ||
           type == event_type::leftMouseDown || type == event_type::rightMouseDown;
}

void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xff);
}

uint16_t get16(std::string_view in, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) | static_cast<uint8_t>(in[at + 1]) << 8);
}

uint32_t get32(std::string_view in, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
    return v;
}

constexpr uint8_t repeatBit = 1;
constexpr uint8_t syntheticBit = 2;
constexpr size_t eventSize = 9;

} // namespace

Token tokenOf(std::string_view character) {
    const glide::detail::CharClass c = glide::detail::classify(character);
    if (c.group >= 0) return static_cast<Token>(static_cast<uint8_t>(Token::period) + c.group);
    if (c.kind == glide::detail::CharClass::letter)
        return c.mark == glide::detail::CharClass::symbol ? Token::symbolLetter : Token::letter;
    if (c.kind == glide::detail::CharClass::digit) return Token::digit;
    if (c.mark == glide::detail::CharClass::punctuation) return Token::punctuation;
    if (c.mark == glide::detail::CharClass::symbol) return Token::symbol;
    return Token::other;
}

std::string_view representative(Token token) {
    switch (token) {
    case Token::none:
        return {};
    case Token::letter:
        return "a";
    case Token::symbolLetter:
        return "\u24B6"; // Ⓐ
    case Token::digit:
        return "0";
    case Token::period:
        return ".";
    case Token::comma:
        return ",";
    case Token::question:
        return "?";
    case Token::exclamation:
        return "!";
    case Token::colon:
        return ":";
    case Token::semicolon:
        return ";";
    case Token::apostrophe:
        return "'";
    case Token::hyphen:
        return "-";
    case Token::punctuation:
        return "\"";
    case Token::symbol:
        return "+";
    case Token::other:
        return " ";
    }
    return {};
}

Event classEvent(const KeyEvent& event) {
    Event out;
    out.type = event.type;
    out.keyCode = named(event.keyCode) ? event.keyCode : key_code::other;
    out.flags = event.flags & knownFlags;
    out.autorepeat = event.autorepeat;
    out.synthetic = event.sourceState == -1;
    if (event.type == event_type::keyDown) {
        const glide::Press press = translate(event);
        if (press.kind() == glide::Press::Kind::text) out.token = tokenOf(press.character());
    }
    return out;
}

KeyEvent keyEvent(const Event& event) {
    KeyEvent out;
    out.type = event.type;
    out.keyCode = event.keyCode;
    out.flags = event.flags;
    out.autorepeat = event.autorepeat;
    out.sourceState = event.synthetic ? -1 : 1;
    out.targetPid = 0;
    out.characters = representative(event.token);
    return out;
}

std::string frame(Kind kind, std::string_view payload) {
    std::string out;
    out.reserve(5 + payload.size());
    put32(out, static_cast<uint32_t>(payload.size() + 1));
    out += static_cast<char>(kind);
    out += payload;
    return out;
}

std::string helloFrame(std::string_view locale) {
    std::string payload;
    put16(payload, version);
    payload += locale;
    return frame(Kind::hello, payload);
}

std::string keymapFrame(std::string_view text) {
    return frame(Kind::keymap, text);
}

std::string layoutFrame(std::optional<uint32_t> index, std::string_view name) {
    std::string payload;
    payload += static_cast<char>(index ? 1 : 0);
    put32(payload, index.value_or(0));
    payload += name;
    return frame(Kind::layout, payload);
}

std::string stateFrame(State state) {
    return frame(Kind::state, std::string(1, static_cast<char>(state)));
}

std::string eventFrame(const Event& e) {
    std::string payload;
    payload += static_cast<char>(e.type);
    put16(payload, static_cast<uint16_t>(static_cast<int16_t>(e.keyCode)));
    put32(payload, static_cast<uint32_t>(e.flags));
    payload += static_cast<char>((e.autorepeat ? repeatBit : 0) | (e.synthetic ? syntheticBit : 0));
    payload += static_cast<char>(e.token);
    return frame(Kind::event, payload);
}

std::optional<Hello> decodeHello(std::string_view payload) {
    if (payload.size() < 2) return std::nullopt;
    Hello hello{get16(payload, 0), std::string(payload.substr(2))};
    if (!hello.locale.empty() && !validLocale(hello.locale)) return std::nullopt;
    return hello;
}

std::optional<Layout> decodeLayout(std::string_view payload) {
    if (payload.size() < 5 || static_cast<uint8_t>(payload[0]) > 1) return std::nullopt;
    Layout layout;
    if (payload[0] == 1) layout.index = get32(payload, 1);
    layout.name = std::string(payload.substr(5));
    return layout;
}

std::optional<State> decodeState(std::string_view payload) {
    if (payload.size() != 1) return std::nullopt;
    const auto value = static_cast<uint8_t>(payload[0]);
    if (value < static_cast<uint8_t>(State::streaming) || value > static_cast<uint8_t>(State::tooManyKeymaps))
        return std::nullopt;
    return static_cast<State>(value);
}

std::optional<Event> decodeEvent(std::string_view payload) {
    if (payload.size() != eventSize) return std::nullopt;
    Event e;
    e.type = static_cast<uint8_t>(payload[0]);
    e.keyCode = static_cast<int16_t>(get16(payload, 1));
    e.flags = get32(payload, 3);
    const auto bits = static_cast<uint8_t>(payload[7]);
    const auto token = static_cast<uint8_t>(payload[8]);
    if (!knownType(e.type) || (!named(e.keyCode) && e.keyCode != key_code::other) ||
        (e.flags & ~knownFlags) || (bits & ~(repeatBit | syntheticBit)) || token >= tokenCount)
        return std::nullopt;
    e.autorepeat = bits & repeatBit;
    e.synthetic = bits & syntheticBit;
    e.token = static_cast<Token>(token);
    return e;
}

bool validLocale(std::string_view locale) {
    if (locale.empty() || locale.size() > maxLocale) return false;
    return std::all_of(locale.begin(), locale.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '@' || c == '-';
    });
}

bool FrameReader::append(const char* data, size_t size) {
    if (m_failed) return false;
    // What was taken already goes before more is kept.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.append(data, size);
    // A frame's length is checked as soon as it is there, before the frame itself is kept.
    if (buffered() >= 4) {
        const size_t length = get32(m_buffer, m_start);
        if (length == 0 || length > maxFrame) m_failed = true;
    }
    return !m_failed;
}

std::optional<Frame> FrameReader::next() {
    if (m_failed || buffered() < 4) return std::nullopt;
    const size_t length = get32(m_buffer, m_start);
    if (length == 0 || length > maxFrame) {
        m_failed = true;
        return std::nullopt;
    }
    if (buffered() < 4 + length) return std::nullopt;
    Frame f{static_cast<Kind>(m_buffer[m_start + 4]), m_buffer.substr(m_start + 5, length - 1)};
    m_start += 4 + length;
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > maxFrame) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    // The next frame's header is checked as soon as it is there.
    if (buffered() >= 4) {
        const size_t following = get32(m_buffer, m_start);
        if (following == 0 || following > maxFrame) m_failed = true;
    }
    return f;
}

void FrameReader::clear() {
    m_buffer.clear();
    m_start = 0;
    m_failed = false;
}

} // namespace keyglide::input_protocol
