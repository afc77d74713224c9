// Recorded typing decoded as the service does it (the keymap from the client's text, compose
// inside) and handed over as classes, against the same typing with its characters: every count,
// word and mark comes out the same, and no character crosses.

#include <gtest/gtest.h>

#include <set>

#include <glide/counter.h>

#include "evdev_test_util.h"
#include "platform/evdev/evdev_decoder.h"
#include "platform/evdev/evdev_keymap.h"
#include "platform/service/input_protocol.h"
#include "platform/translation.h"
#include "support.h"
#include "testing/evemu_stream.h"

using namespace keyglide;
using namespace testsupport::input;
namespace proto = keyglide::input_protocol;

namespace {

// The monitor's counting of one event, as far as the event decides it.
void count(glide::Counter& counter, std::set<int64_t>& held, const KeyEvent& e, int64_t t) {
    switch (e.type) {
    case event_type::leftMouseDown:
    case event_type::rightMouseDown:
        counter.close();
        return;
    case event_type::keyDown:
        if (!e.autorepeat) counter.press(translate(e), t);
        return;
    case event_type::flagsChanged:
        if (e.keyCode != key_code::capsLock) {
            const std::optional<uint64_t> bit = modifierFlag(e.keyCode);
            if (!bit) return;
            if (!(e.flags & *bit)) {
                held.erase(e.keyCode);
                return;
            }
            if (!held.insert(e.keyCode).second) return;
        }
        counter.press(glide::Press::modifier(), t);
        return;
    }
}

struct StreamRow {
    const char* name;
    const char* file;
    const char* layout;
    int64_t words; // what the recording types, so that the comparison is not of two empty rows
};

void PrintTo(const StreamRow& row, std::ostream* os) {
    *os << row.name;
}

const StreamRow streamRows[] = {
    // "Hi" cut by Ctrl+A, then the Caps Lock and held letters cut by Super+A.
    {"us typing", "evdev/us-typing.evemu", "us", 2},
    // "zyö" ended by "@", "é" by the quotation mark.
    {"de typing", "evdev/de-typing.evemu", "de", 2},
    // "êë" ended by "^", then "â".
    {"fr dead keys", "evdev/fr-dead-keys.evemu", "fr", 2},
    // "Привет", "мир" and "Ёлка-палка"; the digits are no word.
    {"ru typing", "evdev/ru-typing.evemu", "ru", 3},
    // "abc"; "123" alone is no word.
    {"us with a pause", "evdev/us-pause.evemu", "us", 1},
};

class ClassCounts : public ::testing::TestWithParam<StreamRow> {
protected:
    SealedXkbEnv m_env;
};

TEST_P(ClassCounts, RecordedTypingCountsAsTheCharactersDo) {
    const StreamRow& row = GetParam();
    auto events = parseEvemuEvents(testsupport::readFile(testsupport::dataPath(row.file)));
    ASSERT_FALSE(events.empty());

    // The session: the compositor's keymap and the locale's compose table.
    XkbContextPtr session = quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    XkbKeymapPtr keymap = keymapFromNames(session.get(), {"evdev", "pc105", row.layout, "", ""});
    ASSERT_TRUE(keymap);
    XkbComposeTablePtr compose = composeTableForLocale(session.get(), "C.UTF-8");
    XkbTranslator direct(compose.get());
    direct.setKeymap(keymap.get());

    // The service: the keymap's text as the client sends it, compiled where no file can be
    // included, and the compose table of the locale the client names.
    char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    ASSERT_TRUE(text);
    XkbContextPtr service = quietContext(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    XkbKeymapPtr sent(xkb_keymap_new_from_string(service.get(), text, XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS));
    std::free(text);
    ASSERT_TRUE(sent);
    XkbComposeTablePtr serviceCompose = composeTableForLocale(service.get(), "C.UTF-8");
    XkbTranslator classified(serviceCompose.get());
    classified.setKeymap(sent.get());

    EvdevDecoder directDecoder(direct, 1, false);
    EvdevDecoder serviceDecoder(classified, 1, false);
    std::vector<KeyEvent> typed, received;
    std::string wire;
    for (const input_event& e : events) {
        directDecoder.feed(e, [&](const KeyEvent& k) { typed.push_back(k); });
        serviceDecoder.feed(e, [&](const KeyEvent& k) { wire += proto::eventFrame(proto::classEvent(k)); });
    }
    proto::FrameReader reader;
    ASSERT_TRUE(reader.append(wire.data(), wire.size()));
    while (auto f = reader.next()) {
        ASSERT_EQ(f->kind, proto::Kind::event);
        auto event = proto::decodeEvent(f->payload);
        ASSERT_TRUE(event);
        received.push_back(proto::keyEvent(*event));
    }
    ASSERT_EQ(received.size(), typed.size());

    std::set<std::string> representatives;
    for (uint8_t t = 0; t < proto::tokenCount; ++t)
        representatives.insert(std::string(proto::representative(static_cast<proto::Token>(t))));
    glide::Counter byCharacters, byClasses;
    std::set<int64_t> heldA, heldB;
    int64_t t = 1000;
    for (size_t i = 0; i < typed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(received[i].type, typed[i].type);
        EXPECT_EQ(received[i].flags, typed[i].flags);
        EXPECT_EQ(received[i].autorepeat, typed[i].autorepeat);
        EXPECT_EQ(received[i].sourceState, typed[i].sourceState);
        EXPECT_EQ(representatives.count(received[i].characters), 1u) << "only a class's stand-in crosses";
        count(byCharacters, heldA, typed[i], t);
        count(byClasses, heldB, received[i], t);
        t += 120;
    }
    byCharacters.stop(t, true);
    byClasses.stop(t, true);
    EXPECT_EQ(byClasses.rows, byCharacters.rows);
    EXPECT_EQ(byCharacters.total().words, row.words);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ClassCounts, ::testing::ValuesIn(streamRows), rowName<StreamRow>);

} // namespace
