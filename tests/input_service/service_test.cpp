// keyglide-input as its own process: who it serves (the active session's user, one at a time),
// what it refuses, what it streams from a recorded keyboard, and how a session switch ends it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/service/input_service_source.h"
#include "platform/translation.h"
#include "service_test_util.h"

using namespace keyglide;
using namespace testsupport::input;
using namespace testsupport::service;
using proto::State;

namespace {

using InputServiceProcess = ServiceFixture;

// The stranger's client: hello, then everything the service says until it closes. Exits with
// the first state the service said (0 for none).
const char* const strangerScript = "import socket,struct,sys\n"
                                   "s=socket.socket(socket.AF_UNIX)\n"
                                   "s.connect(sys.argv[1])\n"
                                   "s.sendall(struct.pack('<IBH',3,1,1))\n"
                                   "data=b''\n"
                                   "while True:\n"
                                   "    b=s.recv(64)\n"
                                   "    if not b: break\n"
                                   "    data+=b\n"
                                   "sys.exit(data[5] if len(data)>=6 and data[4]==16 else 0)\n";

TEST_F(InputServiceProcess, ThePeerMustBeTheActiveSessionsUser) {
    startService();
    if (::getuid() == 0) {
        std::atomic<int> status = -1;
        std::thread stranger([&] {
            status = testsupport::run({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                       "/usr/bin/python3", "-c", strangerScript, socket});
        });
        stranger.join();
        EXPECT_EQ(status.load(), static_cast<int>(State::notActiveUser)) << "nobody is refused and told why";
    }
    // The active session's user is served: it is told about the devices, not refused.
    RawClient us(socket);
    ASSERT_TRUE(us.connected());
    us.open();
    us.readUntil([](const auto& frames) { return !frames.empty(); });
    ASSERT_FALSE(us.states().empty());
    const State said = us.states().front();
    EXPECT_TRUE(said == State::streaming || said == State::noKeyboard) << int(said);
}

TEST_F(InputServiceProcess, NoUsersSessionAtTheSeatGetsNothing) {
    struct Row {
        const char* name;
        const char* sessionClass;
    };
    const Row rows[] = {{"greeter", "greeter"}, {"lock screen", "lock-screen"}, {"background", "background"}};
    startService();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set("/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session", "Class",
            QString::fromLatin1(row.sessionClass));
        RawClient us(socket);
        us.open();
        us.readToEnd();
        EXPECT_TRUE(us.closed());
        EXPECT_EQ(us.states(), std::vector<State>{State::notActiveUser});
        EXPECT_TRUE(us.events().empty());
    }
    // The user's own session again: served.
    set("/org/freedesktop/login1/session/c1", "org.freedesktop.login1.Session", "Class",
        QStringLiteral("user"));
    RawClient us(socket);
    us.open();
    us.readUntil([](const auto& frames) { return !frames.empty(); });
    ASSERT_FALSE(us.states().empty());
    EXPECT_NE(us.states().front(), State::notActiveUser);
}

TEST_F(InputServiceProcess, OneClientAtATime) {
    startService();
    auto first = std::make_unique<RawClient>(socket);
    first->hello(); // no keymap yet: it stays, waiting
    RawClient second(socket);
    second.open();
    second.readToEnd();
    EXPECT_EQ(second.states(), std::vector<State>{State::busy});
    EXPECT_TRUE(second.closed());
    first->readUntil([](const auto&) { return false; }, 200);
    EXPECT_FALSE(first->closed());
    // Once the first has gone, the next is served.
    first.reset();
    RawClient third(socket);
    third.open();
    third.readUntil([](const auto& frames) { return !frames.empty(); });
    ASSERT_FALSE(third.states().empty());
    EXPECT_NE(third.states().front(), State::busy);
}

TEST_F(InputServiceProcess, WhatItCannotReadEndsTheClient) {
    startService();
    struct Row {
        const char* name;
        std::string bytes;
    };
    const Row rows[] = {
        {"a keymap before hello", proto::keymapFrame(usKeymapText())},
        {"another protocol version", proto::frame(proto::Kind::hello, std::string("\x07\x00", 2))},
        {"a frame past the limit", std::string("\xff\xff\xff\x7f", 4)},
        {"a frame of the service's kind", proto::helloFrame("C") + proto::stateFrame(State::streaming)},
        {"a locale that is a path", proto::frame(proto::Kind::hello, std::string("\x01\x00/tmp/x", 8))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawClient client(socket);
        client.send(row.bytes);
        client.readToEnd();
        EXPECT_TRUE(client.closed());
        EXPECT_EQ(client.states(), std::vector<State>{State::badMessage});
    }
}

TEST_F(InputServiceProcess, AKeymapThatDoesNotCompileIsSaidSoAndAnotherOneTaken) {
    startService();
    RawClient client(socket);
    client.hello();
    // Nothing may make the service read a file: an include is not followed.
    client.send(proto::keymapFrame("xkb_keymap { xkb_keycodes { include \"evdev\" }; };"));
    client.send(proto::keymapFrame("not a keymap"));
    client.readUntil([](const auto& frames) { return frames.size() >= 2; });
    EXPECT_EQ(client.states(), (std::vector<State>{State::badKeymap, State::badKeymap}));
    EXPECT_FALSE(client.closed());
    client.send(proto::keymapFrame(usKeymapText()));
    client.readUntil([](const auto& frames) { return frames.size() >= 3; });
    ASSERT_EQ(client.states().size(), 3u);
    EXPECT_NE(client.states()[2], State::badKeymap);
}

TEST_F(InputServiceProcess, ASourceTheServiceRefusesSaysWhyAndIsNotPermittedForAWhile) {
    startService();
    addSession("c2", 1000, "someone"); // another user has the seat
    SealedXkbEnv sealed;
    testsupport::ScopedEnv layout("XKB_DEFAULT_LAYOUT", "us");
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testsupport::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.file("no-bus"));
    InputServiceSource source(socket);
    InputServicePermission permission(source);
    EXPECT_TRUE(permission.permitted()) << "the socket is there";
    EXPECT_FALSE(source.attach([](const KeyEvent&) {}));
    EXPECT_EQ(source.error(), InputError::noReadableKeyboard);
    EXPECT_EQ(source.serviceState(), State::notActiveUser);
    EXPECT_FALSE(source.attached());
    EXPECT_FALSE(permission.permitted()) << "not asked again at once";
}

// What the session's source hands the monitor for a recorded event: its classes, not characters.
std::vector<Ev> asClasses(const std::vector<Ev>& typed) {
    std::vector<Ev> out;
    for (Ev e : typed) {
        KeyEvent k;
        k.type = e.type;
        k.keyCode = e.code;
        k.flags = e.flags;
        k.characters = e.chars;
        k.autorepeat = e.repeat;
        e.chars = std::string(proto::representative(proto::classEvent(k).token));
        out.push_back(e);
    }
    return out;
}

TEST_F(InputServiceProcess, TheSessionsSourceGetsTheRecordedKeyboardsClasses) {
    if (!testsupport::haveProgram("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
    startService(umockdevKeyboard("us-typing.evemu"));
    SealedXkbEnv sealed;
    testsupport::ScopedEnv layout("XKB_DEFAULT_LAYOUT", "us");
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testsupport::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.file("no-bus"));

    InputServiceSource source(socket);
    std::vector<Ev> got;
    ASSERT_TRUE(source.attach([&](const KeyEvent& e) {
        got.push_back({e.type, e.keyCode, e.flags, e.characters, e.autorepeat, e.sourceState});
    })) << errorName(source.error());
    EXPECT_TRUE(source.streaming());
    InputServicePermission permission(source);
    EXPECT_TRUE(permission.permitted());

    const std::vector<Ev> expected =
        asClasses(std::vector<Ev>(usTyping.begin(), usTyping.begin() + usTypingBeforeTheHeldKey));
    ASSERT_TRUE(testsupport::waitFor([&] { return got.size() >= expected.size(); }));
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    for (const Ev& e : got)
        EXPECT_TRUE(e.chars.empty() || e.chars == "a" || e.chars == " ") << "the letters typed do not cross";

    // The session goes to the background: the source lets go of the service, quietly.
    source.setSessionActive(false);
    EXPECT_FALSE(source.streaming());
    EXPECT_TRUE(source.isEnabled());
    RawClient other(socket);
    other.open();
    other.readUntil([](const auto& frames) { return !frames.empty(); });
    ASSERT_FALSE(other.states().empty());
    EXPECT_EQ(other.states().front(), State::streaming) << "the service was free for the next client";
}

TEST_F(InputServiceProcess, ASessionSwitchEndsTheStreamMidTyping) {
    if (!testsupport::haveProgram("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
    startService(umockdevKeyboard("us-pause.evemu"));
    RawClient client(socket);
    client.open();
    // "abc " arrives; then, in the pause, another user's session comes to the front.
    auto keyDowns = [](const auto& frames) {
        size_t n = 0;
        for (const auto& f : frames)
            if (f.kind == proto::Kind::event && proto::decodeEvent(f.payload)->type == event_type::keyDown)
                ++n;
        return n;
    };
    client.readUntil([&](const auto& frames) { return keyDowns(frames) >= 4; });
    ASSERT_EQ(keyDowns(client.frames), 4u);
    addSession("c2", 1000, "someone");
    client.readToEnd(6000);
    EXPECT_TRUE(client.closed()) << "dropped at once";
    EXPECT_EQ(client.states(), (std::vector<State>{State::streaming, State::sessionChanged}));
    EXPECT_EQ(keyDowns(client.frames), 4u) << "nothing typed after the switch";
    for (const proto::Event& e : client.events()) EXPECT_NE(e.token, proto::Token::digit);

    // While the other session has the seat, this user gets nothing.
    RawClient meanwhile(socket);
    meanwhile.open();
    meanwhile.readToEnd();
    EXPECT_EQ(meanwhile.states(), std::vector<State>{State::notActiveUser});

    // Back to this user's session: served again.
    activate("c1");
    RawClient again(socket);
    again.open();
    again.readUntil([](const auto& frames) { return !frames.empty(); });
    ASSERT_FALSE(again.states().empty());
    EXPECT_EQ(again.states().front(), State::streaming);
}

} // namespace
