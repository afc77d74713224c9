// keyglide-input as its own process: who it serves (the active session's user, one at a time),
// what it refuses, what it streams from a recorded keyboard, and how a session switch ends it.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

#include <sys/stat.h>

#include "input_service/keymap_limits.h"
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
        ASSERT_TRUE(serviceAnswers(State::notActiveUser)) << "the service follows logind's signal";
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
    EXPECT_TRUE(
        serviceAnswers([](State said) { return said == State::streaming || said == State::noKeyboard; }));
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

// umockdev's testbed for the service (its child), driven from a FIFO: each line "DESCRIPTION IOCTL EVENTS"
// adds a device (its event node first in the description), "start" starts the service with the
// arguments given, and lines after it add devices as hotplug does, announced by a uevent.
const char* const testbedScript = R"(import gi, os, signal, subprocess, sys
gi.require_version('UMockdev', '1.0')
from gi.repository import UMockdev
bed = UMockdev.Testbed.new()
service = None
def stop(*_):
    if service:
        service.terminate()
        service.wait()
    sys.exit(0)
signal.signal(signal.SIGTERM, stop)
with open(sys.argv[1]) as commands:
    for line in commands:
        words = line.split()
        if words == ['start']:
            service = subprocess.Popen(sys.argv[2:], env=dict(os.environ, UMOCKDEV_DIR=bed.get_root_dir()))
            continue
        description, ioctl, events = words
        text = open(description).read()
        syspath = '/sys' + text.split('\n', 1)[0][3:]
        node = '/dev/' + text.split('\n', 2)[1][3:]
        bed.add_from_string(text)
        bed.load_ioctl(node, ioctl)
        bed.load_evemu_events(node, events)
        if service: bed.uevent(syspath, 'add')
stop()
)";

// The recorded keyboard as event node `n`, assigned to `seat` (none: no ID_SEAT), typing `keys`
// (evdev key codes) from `start` seconds after it is opened.
struct TestKeyboard {
    int n;
    const char* seat;
    std::vector<int> keys;
    double start = 0;
};

class Testbed {
public:
    Testbed(const testsupport::TempDir& dir, const std::vector<std::string>& service,
            const std::vector<std::string>& env)
        : m_dir(dir) {
        m_fifo = dir.file("testbed");
        ::unlink(m_fifo.c_str());
        ::mkfifo(m_fifo.c_str(), 0600);
        // The testbed's own process is umockdev's too: its uevents are looked up in the testbed.
        std::vector<std::string> argv{"umockdev-wrapper", "/usr/bin/python3", "-c", testbedScript, m_fifo};
        argv.insert(argv.end(), service.begin(), service.end());
        m_process = std::make_unique<testsupport::Process>(argv, env);
        m_commands = std::fopen(m_fifo.c_str(), "w");
    }
    ~Testbed() {
        // The end of the commands ends the service, which takes its socket with it.
        if (m_commands) std::fclose(m_commands);
        m_process->wait(10000);
    }
    Testbed(const Testbed&) = delete;
    Testbed& operator=(const Testbed&) = delete;

    void add(const TestKeyboard& keyboard) {
        const std::string name = "event" + std::to_string(keyboard.n);
        std::string description = testsupport::readFile(testsupport::dataPath("evdev/keyboard.umockdev"));
        auto replace = [&](const std::string& from, const std::string& to) {
            for (size_t at = description.find(from); at != std::string::npos;
                 at = description.find(from, at + to.size()))
                description.replace(at, from.size(), to);
        };
        replace("input3", "input" + std::to_string(keyboard.n));
        replace("event3", name);
        replace("MINOR=67", "MINOR=" + std::to_string(64 + keyboard.n));
        replace("dev=13:67", "dev=13:" + std::to_string(64 + keyboard.n));
        if (keyboard.seat)
            replace("E: SUBSYSTEM=input\nA: dev=",
                    std::string("E: SUBSYSTEM=input\nE: ID_SEAT=") + keyboard.seat + "\nA: dev=");
        std::string events = "# EVEMU 1.3\n";
        // Times in whole microseconds: the file's decimal point is a point in every locale.
        long long at = std::llround(keyboard.start * 1e6);
        for (int key : keyboard.keys)
            for (int value : {1, 0}) {
                char line[128];
                std::snprintf(line, sizeof line, "E: %lld.%06lld 0001 %04x %d\nE: %lld.%06lld 0000 0000 0\n",
                              at / 1000000, at % 1000000, key, value, at / 1000000, at % 1000000);
                events += line;
                at += 30000;
            }
        const std::string descriptionFile = m_dir.file(name + ".umockdev");
        const std::string eventsFile = m_dir.file(name + ".evemu");
        testsupport::writeFile(descriptionFile, description);
        testsupport::writeFile(eventsFile, events);
        std::fprintf(m_commands, "%s %s %s\n", descriptionFile.c_str(),
                     testsupport::dataPath("evdev/keyboard.ioctl").c_str(), eventsFile.c_str());
        std::fflush(m_commands);
    }
    void start() {
        std::fprintf(m_commands, "start\n");
        std::fflush(m_commands);
    }

private:
    const testsupport::TempDir& m_dir;
    std::string m_fifo;
    std::unique_ptr<testsupport::Process> m_process;
    FILE* m_commands = nullptr;
};

// evdev's key codes for a, b and 1.
constexpr int keyA = 30, keyB = 48, key1 = 2;

std::vector<proto::Token> typedTokens(const RawClient& client) {
    std::vector<proto::Token> tokens;
    for (const proto::Event& e : client.events())
        if (e.type == event_type::keyDown) tokens.push_back(e.token);
    return tokens;
}

TEST_F(InputServiceProcess, OnlyTheWatchedSeatsKeyboardsAreOpened) {
    struct Row {
        const char* name;
        const char* keyboardSeat;
        const char* watched;
        State said;
    };
    const Row rows[] = {
        {"a keyboard no rule assigns is seat0's", nullptr, "seat0", State::streaming},
        {"seat0's keyboard", "seat0", "seat0", State::streaming},
        {"another seat's keyboard", "seat1", "seat0", State::noKeyboard},
        {"the keyboard of the seat watched", "seat1", "seat1", State::streaming},
    };
    addSession("c5", ::getuid(), "tester", QStringLiteral("seat1"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string seat = row.watched;
        placeProcess(::getpid(), QString::fromStdString("/org/freedesktop/login1/session/" +
                                                        std::string(seat == "seat0" ? "c1" : "c5")));
        Testbed bed(dir, {KEYGLIDE_INPUT_SERVICE, "--socket", socket, "--seat", seat}, serviceEnv());
        bed.add({3, row.keyboardSeat, {keyA}});
        bed.start();
        ASSERT_TRUE(testsupport::waitFor([&] { return std::filesystem::exists(socket); }));
        RawClient client(socket);
        client.open();
        client.readUntil([&](const auto&) {
            return !client.states().empty() && (row.said != State::streaming || !client.events().empty());
        });
        ASSERT_FALSE(client.states().empty());
        EXPECT_EQ(client.states().front(), row.said);
        if (row.said == State::streaming) {
            EXPECT_EQ(typedTokens(client), std::vector<proto::Token>{proto::Token::letter});
        }
    }
}

TEST_F(InputServiceProcess, AKeyboardPluggedIntoAnotherSeatIsNotOpened) {
    Testbed bed(dir, {KEYGLIDE_INPUT_SERVICE, "--socket", socket}, serviceEnv());
    bed.add({3, nullptr, {keyA}});
    bed.start();
    ASSERT_TRUE(testsupport::waitFor([&] { return std::filesystem::exists(socket); }));
    RawClient client(socket);
    client.open();
    client.readUntil([&](const auto&) { return typedTokens(client).size() >= 1; });
    ASSERT_EQ(client.states(), std::vector<State>{State::streaming});
    // Another seat's keyboard types digits at once; then one of this seat, later, a letter.
    bed.add({7, "seat1", {key1, key1}});
    bed.add({8, "seat0", {keyB}, 0.3});
    client.readUntil([&](const auto&) { return typedTokens(client).size() >= 2; });
    EXPECT_EQ(typedTokens(client), (std::vector<proto::Token>{proto::Token::letter, proto::Token::letter}));
}

TEST_F(InputServiceProcess, ASourceTheServiceRefusesSaysWhyAndIsNotPermittedForAWhile) {
    startService();
    addSession("c2", 1000, "someone"); // another user has the seat
    ASSERT_TRUE(serviceAnswers(State::notActiveUser)) << "the service follows logind's signal";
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

TEST_F(InputServiceProcess, TheSessionsSourceWaitsOutALockScreen) {
    if (!testsupport::haveProgram("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
    startService(umockdevKeyboard("us-typing.evemu"));
    SealedXkbEnv sealed;
    testsupport::ScopedEnv layout("XKB_DEFAULT_LAYOUT", "us");
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testsupport::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.file("no-bus"));
    InputServiceSource source(socket);
    ASSERT_TRUE(source.attach([](const KeyEvent&) {})) << errorName(source.error());
    setLocked("c1", true);
    ASSERT_TRUE(testsupport::waitFor([&] { return !source.streaming(); }));
    EXPECT_EQ(source.serviceState(), State::sessionLocked);
    // However long the lock lasts, the source asks again until it is over: past the retries a
    // session switch gets.
    int refusals = 0;
    auto last = source.answered();
    EXPECT_TRUE(testsupport::waitFor(
        [&] {
            if (source.answered() != last) {
                last = source.answered();
                ++refusals;
            }
            return refusals > 5 || !source.isEnabled();
        },
        30000));
    EXPECT_TRUE(source.isEnabled()) << "gave up after " << refusals;
    EXPECT_EQ(source.serviceState(), State::sessionLocked);
    setLocked("c1", false);
    EXPECT_TRUE(testsupport::waitFor([&] { return source.streaming(); }, 20000));
    EXPECT_TRUE(source.isEnabled());
}

// How the stream of a client typing ends, and what the seat must do before it is served again.
enum class End { anotherUsersSession, lock };
struct EndRow {
    const char* name;
    End end;
    State dropped;   // what the client is told as it goes
    State meanwhile; // what a new client is told until the seat is back
};
void PrintTo(const EndRow& row, std::ostream* os) {
    *os << row.name;
}
const EndRow endRows[] = {
    {"another user's session comes to the front", End::anotherUsersSession, State::sessionChanged,
     State::notActiveUser},
    {"the session locks", End::lock, State::sessionLocked, State::sessionLocked},
};

class StreamEnd : public ServiceFixtureOf<::testing::TestWithParam<EndRow>> {};

TEST_P(StreamEnd, MidTypingNothingMoreCrossesUntilTheSeatIsBack) {
    if (!testsupport::haveProgram("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
    const EndRow& row = GetParam();
    startService(umockdevKeyboard("us-pause.evemu"));
    RawClient client(socket);
    client.open();
    // "abc " arrives; then, in the pause, the seat is no longer this user's to type at.
    auto keyDowns = [](const auto& frames) {
        size_t n = 0;
        for (const auto& f : frames)
            if (f.kind == proto::Kind::event && proto::decodeEvent(f.payload)->type == event_type::keyDown)
                ++n;
        return n;
    };
    client.readUntil([&](const auto& frames) { return keyDowns(frames) >= 4; });
    ASSERT_EQ(keyDowns(client.frames), 4u);
    if (row.end == End::lock)
        setLocked("c1", true);
    else
        addSession("c2", ::getuid() + 1, "someone");
    client.readToEnd(6000);
    EXPECT_TRUE(client.closed()) << "dropped at once";
    EXPECT_EQ(client.states(), (std::vector<State>{State::streaming, row.dropped}));
    EXPECT_EQ(keyDowns(client.frames), 4u) << "nothing typed after it";
    for (const proto::Event& e : client.events()) EXPECT_NE(e.token, proto::Token::digit);

    RawClient meanwhile(socket);
    meanwhile.open();
    meanwhile.readToEnd();
    EXPECT_EQ(meanwhile.states(), std::vector<State>{row.meanwhile});

    // The seat is this user's session again, unlocked: served again.
    if (row.end == End::lock)
        setLocked("c1", false);
    else
        activate("c1");
    EXPECT_TRUE(serviceAnswers(State::streaming));
}

INSTANTIATE_TEST_SUITE_P(Seat, StreamEnd, ::testing::ValuesIn(endRows), rowName<EndRow>);

TEST_F(InputServiceProcess, ARefusalSaysWhichRuleRefused) {
    struct Row {
        const char* name;
        const char* place;   // where logind finds the client's process
        const char* display; // the user's graphical session
        bool locked;
        std::optional<State> refused;
    };
    const QString c1 = QStringLiteral("/org/freedesktop/login1/session/c1");
    const Row rows[] = {
        {"a process of the active session", "/org/freedesktop/login1/session/c1", "", false, std::nullopt},
        {"the user's login elsewhere (ssh)", "/org/freedesktop/login1/session/c3", "", false,
         State::notInSession},
        {"the user's service manager, whose graphical session is the seat's", "user", "c1", false,
         std::nullopt},
        {"the user's service manager without a graphical session", "user", "", false, State::notInSession},
        {"a system service's process (a timer's job)", "", "", false, State::notInSession},
        {"a process of the active session while it is locked", "/org/freedesktop/login1/session/c1", "", true,
         State::sessionLocked},
    };
    // The user's login elsewhere: a session of its own, at no seat of this service's.
    addSession("c3", ::getuid(), "tester", QStringLiteral("seat2"));
    startService();
    const QString user = QStringLiteral("/org/freedesktop/login1/user/%1").arg(::getuid());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        placeProcess(::getpid(), QString::fromLatin1(row.place));
        QDBusArgument display;
        display.beginStructure();
        display << QString::fromLatin1(row.display)
                << QDBusObjectPath(*row.display
                                       ? "/org/freedesktop/login1/session/" + QString::fromLatin1(row.display)
                                       : QStringLiteral("/"));
        display.endStructure();
        set(user, "org.freedesktop.login1.User", "Display", QVariant::fromValue(display));
        setLocked("c1", row.locked);
        // The service has followed the lock once a new client is told so.
        if (row.locked) {
            ASSERT_TRUE(serviceAnswers(State::sessionLocked));
        }
        RawClient us(socket);
        us.open();
        us.readUntil([](const auto& frames) { return !frames.empty(); });
        ASSERT_FALSE(us.states().empty());
        const State said = us.states().front();
        if (row.refused) {
            EXPECT_EQ(said, *row.refused) << int(said);
            us.readToEnd();
            EXPECT_TRUE(us.closed());
            EXPECT_TRUE(us.events().empty());
        } else {
            EXPECT_TRUE(said == State::streaming || said == State::noKeyboard) << int(said);
        }
    }
}

TEST_F(InputServiceProcess, AnotherUsersConnectionsCostNoCallToLogind) {
    addSession("c2", ::getuid() + 1, "someone"); // another user has the seat
    startService();
    // Answering, it has asked what starting up asks; that is forgotten.
    ASSERT_TRUE(serviceAnswers(State::notActiveUser));
    logindCalls();
    for (int i = 0; i < 3; ++i) {
        RawClient us(socket);
        us.open();
        us.readToEnd();
        EXPECT_EQ(us.states(), std::vector<State>{State::notActiveUser});
    }
    EXPECT_EQ(logindCalls(), QStringList()) << "compared with what logind's signals said";
}

TEST_F(InputServiceProcess, AKeymapThatWouldCostTooMuchIsRefusedBeforeItIsCompiled) {
    const std::string us = usKeymapText();
    const size_t key = us.find("= 10;");
    ASSERT_NE(key, std::string::npos);
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        // Compiled, one such key took the service from 12 MB to 2.55 GB.
        {"a key numbered 50 000 000", std::string(us).replace(key, 5, "= 50000000;")},
        {"the same number in hexadecimal", std::string(us).replace(key, 5, "= 0x2FAF080;")},
        {"a key numbered one past the limit", std::string(us).replace(key, 5, "= 65536;")},
        {"a text past its size", us + "// " + std::string(600 * 1024, 'x') + "\n"},
    };
    startService();
    RawClient client(socket);
    client.hello();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t before = client.states().size();
        client.send(proto::keymapFrame(row.text));
        client.readUntil([&](const auto&) { return client.states().size() > before; });
        ASSERT_GT(client.states().size(), before);
        EXPECT_EQ(client.states().back(), State::badKeymap);
        EXPECT_FALSE(client.closed());
    }
    // The client may still send a keyboard's keymap.
    client.send(proto::keymapFrame(us));
    const size_t refused = std::size(rows);
    client.readUntil([&](const auto&) { return client.states().size() > refused; });
    ASSERT_GT(client.states().size(), refused);
    EXPECT_NE(client.states().back(), State::badKeymap);
}

TEST_F(InputServiceProcess, KeymapsAreTakenOnlySoManyAMinute) {
    startService();
    // Each keymap that fails to compile costs the library's leak: a client sending them without end
    // is dropped.
    auto sendKeymaps = [&](RawClient& client, size_t n) {
        client.hello();
        for (size_t i = 0; i < n; ++i) client.send(proto::keymapFrame("xkb_keymap { not a keymap };"));
        client.readUntil([&](const auto& frames) { return frames.size() >= n; });
    };
    const std::vector<State> allTaken(keymap_limits::perConnectionPerMinute, State::badKeymap);
    std::vector<State> oneTooMany = allTaken;
    oneTooMany.push_back(State::tooManyKeymaps);
    {
        SCOPED_TRACE("one connection");
        RawClient client(socket);
        sendKeymaps(client, keymap_limits::perConnectionPerMinute + 1);
        client.readToEnd();
        EXPECT_EQ(client.states(), oneTooMany);
        EXPECT_TRUE(client.closed());
    }
    {
        SCOPED_TRACE("connecting again");
        for (size_t taken = keymap_limits::perConnectionPerMinute; taken < keymap_limits::perMinute;
             taken += keymap_limits::perConnectionPerMinute) {
            RawClient client(socket);
            sendKeymaps(client, keymap_limits::perConnectionPerMinute);
            EXPECT_EQ(client.states(), allTaken);
        }
        RawClient client(socket);
        sendKeymaps(client, 1);
        client.readToEnd();
        EXPECT_EQ(client.states(), std::vector<State>{State::tooManyKeymaps});
    }
}

} // namespace
