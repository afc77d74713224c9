#pragma once

// What the input service and its client say to each other over the service's Unix socket.
//
// Every message is a frame: a 4-byte little-endian length of what follows, one byte of kind, then
// the kind's payload. The client opens with hello, then sends the session's keymap and, whenever
// it changes, the active layout; the service answers with its state and then one event frame per
// key event. An event carries the key code of the named keys only, the flag bits, the repeat and
// synthetic flags and, where the key typed a character, the counter's class of that character,
// never the character: the session counts exactly as from the characters without seeing them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/key_event.h"

namespace keyglide::input_protocol {

inline constexpr uint16_t version = 1;
// Where the service's socket unit listens.
inline constexpr const char* socketPath = "/run/keyglide-input.socket";
// The largest frame either side takes (a keymap's text is some 100 KB at most); a peer that
// announces a larger one is dropped.
inline constexpr size_t maxFrame = size_t(1) << 20;
// The longest locale name hello may carry.
inline constexpr size_t maxLocale = 64;

enum class Kind : uint8_t {
    hello = 1,  // client: u16 version, then the locale whose compose table applies
    keymap = 2, // client: the keymap's text (XKB text format v1, complete, no includes)
    layout = 3, // client: u8 1 when an index follows, u32 index, then the layout's name
    state = 16, // service: u8 State
    event = 17, // service: one key event
};

enum class State : uint8_t {
    streaming = 1,       // the devices are open; events follow
    noKeyboard = 2,      // the service can read no keyboard
    notActiveUser = 3,   // refused: the peer is not the user of the seat's active session
    busy = 4,            // refused: another client is being served
    badMessage = 5,      // dropped: a frame it could not read, or hello missing
    badKeymap = 6,       // the keymap did not compile; another one may be sent
    sessionChanged = 7,  // dropped: the seat's active session changed
    sessionLocked = 8,   // dropped or refused: the active session is locked; served again on unlock
    notInSession = 9,    // refused: the peer is the user's but no process of the active session
    tooManyKeymaps = 10, // dropped: more keymaps than a client may send in a minute
};

// The counter's class of a typed character: its word class, its mark group (. , ? ! : ; ' -),
// other punctuation or a symbol. A letter can be a symbol too (Ⓐ counts as both).
enum class Token : uint8_t {
    none = 0, // the key typed no character the counter takes
    letter,
    symbolLetter,
    digit,
    period,
    comma,
    question,
    exclamation,
    colon,
    semicolon,
    apostrophe,
    hyphen,
    punctuation,
    symbol,
    other,
};
inline constexpr uint8_t tokenCount = static_cast<uint8_t>(Token::other) + 1;

// The class of one typed character (one grapheme cluster).
Token tokenOf(std::string_view character);
// A character of that class, which the counter counts exactly as any other of it; empty for none.
std::string_view representative(Token token);

struct Event {
    uint32_t type = 0;
    int64_t keyCode = 0;
    uint64_t flags = 0;
    bool autorepeat = false;
    bool synthetic = false;
    Token token = Token::none;
    bool operator==(const Event&) const = default;
};

// The event a key event becomes on the wire: codes no table names become `other`, and a key-down
// that types a character carries its class (as the monitor's translation would take it).
Event classEvent(const KeyEvent& event);
// The key event the client hands the monitor: the class's representative as its characters, and
// source state -1 for synthetic input (whether that counts is the monitor's business).
KeyEvent keyEvent(const Event& event);

struct Frame {
    Kind kind;
    std::string payload;
};

std::string frame(Kind kind, std::string_view payload);
std::string helloFrame(std::string_view locale);
std::string keymapFrame(std::string_view text);
std::string layoutFrame(std::optional<uint32_t> index, std::string_view name);
std::string stateFrame(State state);
std::string eventFrame(const Event& event);

struct Hello {
    uint16_t version = 0;
    std::string locale;
};
struct Layout {
    std::optional<uint32_t> index;
    std::string name;
};
// Each is none when the payload is not one of its kind's.
std::optional<Hello> decodeHello(std::string_view payload);
std::optional<Layout> decodeLayout(std::string_view payload);
std::optional<State> decodeState(std::string_view payload);
std::optional<Event> decodeEvent(std::string_view payload);

// A locale name as setlocale knows them (letters, digits, "_.@-"), of at most maxLocale bytes.
bool validLocale(std::string_view locale);

// Splits received bytes into frames. Holds at most one frame's worth: a peer announcing more
// than maxFrame fails the reader.
class FrameReader {
public:
    // False once the stream is not one of frames.
    bool append(const char* data, size_t size);
    std::optional<Frame> next();
    bool failed() const { return m_failed; }
    size_t buffered() const { return m_buffer.size() - m_start; }
    void clear();

private:
    std::string m_buffer;
    size_t m_start = 0;
    bool m_failed = false;
};

} // namespace keyglide::input_protocol
