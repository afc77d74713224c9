#pragma once

// The input service as its own process on a private system bus with python-dbusmock's logind,
// optionally reading a recorded keyboard under umockdev, and a client that speaks its frames.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <gtest/gtest.h>

#include "dbus_mock.h"
#include "evdev_test_util.h"
#include "platform/evdev/evdev_keymap.h"
#include "platform/service/input_protocol.h"
#include "qt_support.h"
#include "support.h"

namespace testsupport::service {

namespace proto = keyglide::input_protocol;

// The recorded keyboard of tests/data/evdev as umockdev's description, its ioctls and events.
inline std::vector<std::string> umockdevKeyboard(const std::string& events) {
    return {"umockdev-run",
            "-d",
            dataPath("evdev/keyboard.umockdev"),
            "-i",
            "/dev/input/event3=" + dataPath("evdev/keyboard.ioctl"),
            "-e",
            "/dev/input/event3=" + dataPath("evdev/" + events),
            "--"};
}

// The us keymap's complete text, as a client sends it; compiled once, so that a client sends it
// as soon as it has connected.
inline const std::string& usKeymapText() {
    static const std::string text = [] {
        keyglide::XkbContextPtr context = keyglide::quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        keyglide::XkbKeymapPtr keymap =
            keyglide::keymapFromNames(context.get(), {"evdev", "pc105", "us", "", ""});
        if (!keymap) return std::string();
        char* compiled = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
        std::string out = compiled ? compiled : "";
        std::free(compiled);
        return out;
    }();
    return text;
}

// A client that speaks the frames itself, to see exactly what the service says.
class RawClient {
public:
    explicit RawClient(const std::string& path) {
        usKeymapText();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient() {
        if (m_fd >= 0) ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    // A service that refused the client may have closed the connection before all of it went:
    // what it said is read all the same.
    bool send(const std::string& bytes) {
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    void hello() { send(proto::helloFrame("C.UTF-8")); }
    void open() { send(proto::helloFrame("C.UTF-8") + proto::keymapFrame(usKeymapText())); }

    // Reads frames until `enough` holds for what came so far, the service closes the connection,
    // or `ms` pass.
    template <class F> void readUntil(F enough, int ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_closed && !enough(frames)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                m_closed = true;
                return;
            }
            ASSERT_TRUE(m_reader.append(buffer, static_cast<size_t>(n)));
            while (auto f = m_reader.next()) frames.push_back(*f);
        }
    }
    void readToEnd(int ms = 10000) {
        readUntil([](const auto&) { return false; }, ms);
    }
    bool closed() const { return m_closed; }

    // The states said so far, in order.
    std::vector<proto::State> states() const {
        std::vector<proto::State> out;
        for (const auto& f : frames)
            if (f.kind == proto::Kind::state) out.push_back(*proto::decodeState(f.payload));
        return out;
    }
    std::vector<proto::Event> events() const {
        std::vector<proto::Event> out;
        for (const auto& f : frames)
            if (f.kind == proto::Kind::event) out.push_back(*proto::decodeEvent(f.payload));
        return out;
    }

    std::vector<proto::Frame> frames;

private:
    int m_fd = -1;
    bool m_closed = false;
    proto::FrameReader m_reader;
};

// logind's GetSessionByPID and GetUserByPID, which its mock lacks. As logind goes by a process's
// control group, which its children inherit, a process belongs where its nearest ancestor was
// placed (placeProcess): a session's object path, or "user" for the user's own service manager;
// nowhere (a system service's process) when none was.
inline const char* const pidLookup =
    "import os\n"
    "places = getattr(self, 'kg_places', {})\n"
    "p = int(args[0])\n"
    "where = None\n"
    "while p > 1 and where is None:\n"
    "    where = places.get(p)\n"
    "    try:\n"
    "        with open('/proc/%d/stat' % p) as f: p = int(f.read().rsplit(')', 1)[1].split()[1])\n"
    "    except (OSError, ValueError, IndexError): break\n";

// A private system bus, logind's mock with the active session "c1" of this process's user (this
// process and its children in it), and the service listening in a folder of its own.
template <class Base> class ServiceFixtureOf : public Base {
protected:
    void SetUp() override {
        application();
        system = connectTo(systemBus);
        ASSERT_TRUE(system.isConnected());
        logind = startDbusMock(system, "org.freedesktop.login1", {"--template", "logind"}, busEnv());
        ASSERT_TRUE(logind);
        addSession("c1", ::getuid(), "tester");
        fakePidLookups();
        placeProcess(::getpid(), "/org/freedesktop/login1/session/c1");
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        socket = dir.file("input.socket");
    }

    void fakePidLookups() {
        const QString manager = QStringLiteral("org.freedesktop.login1.Manager");
        auto addMethod = [&](const char* name, const char* in, const char* out, const std::string& code) {
            QDBusMessage add = mockCall("org.freedesktop.login1", "/org/freedesktop/login1", "AddMethod");
            add << manager << QString::fromLatin1(name) << QString::fromLatin1(in) << QString::fromLatin1(out)
                << QString::fromStdString(code);
            ASSERT_EQ(system.call(add).type(), QDBusMessage::ReplyMessage) << name;
        };
        addMethod(
            "GetSessionByPID", "u", "o",
            std::string(pidLookup) +
                "if where is None or where == 'user':\n"
                "    raise dbus.exceptions.DBusException('PID %d does not belong to any known session' % "
                "args[0], name='org.freedesktop.login1.NoSessionForPID')\n"
                "ret = dbus.ObjectPath(where)\n");
        addMethod(
            "GetUserByPID", "u", "o",
            std::string(pidLookup) +
                "if where is None:\n"
                "    raise dbus.exceptions.DBusException('PID %d does not belong to any known or logged in "
                "user' % args[0], name='org.freedesktop.login1.NoUserForPID')\n"
                "ret = dbus.ObjectPath('/org/freedesktop/login1/user/%d' % os.stat('/proc/%d' % "
                "args[0]).st_uid)\n");
        addMethod("PlaceProcess", "us", "",
                  "self.kg_places = getattr(self, 'kg_places', {})\n"
                  "self.kg_places[int(args[0])] = str(args[1]) if args[1] else None\n");
    }
    // Puts process `pid` (and its children) into the session at `where`, "user" for the user's
    // service manager, or nowhere ("").
    void placeProcess(pid_t pid, const QString& where) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager", "PlaceProcess");
        call << uint(pid) << where;
        ASSERT_EQ(system.call(call).type(), QDBusMessage::ReplyMessage);
    }

    // Starts the service; `prefix` runs it under another program (umockdev-run).
    void startService(std::vector<std::string> prefix = {}, const std::vector<std::string>& arguments = {}) {
        prefix.insert(prefix.end(), {KEYGLIDE_INPUT_SERVICE, "--socket", socket});
        prefix.insert(prefix.end(), arguments.begin(), arguments.end());
        service = std::make_unique<Process>(prefix, serviceEnv());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(std::filesystem::exists(socket));
    }

    // Whether what the service says first to a new client is `accepted` within a while: it follows
    // logind's signals, which come their own way.
    template <class F> bool serviceAnswers(F accepted) {
        return waitFor([&] {
            RawClient probe(socket);
            probe.open();
            probe.readUntil([](const auto& frames) { return !frames.empty(); }, 2000);
            return !probe.states().empty() && accepted(probe.states().front());
        });
    }
    bool serviceAnswers(proto::State state) {
        return serviceAnswers([state](proto::State said) { return said == state; });
    }

    // A session on `seat` that logind makes the seat's active one.
    void addSession(const QString& id, uint uid, const QString& name,
                    const QString& seat = QStringLiteral("seat0")) {
        QDBusMessage add = mockCall("org.freedesktop.login1", "/org/freedesktop/login1", "AddSession");
        add << id << seat << uid << name << true;
        ASSERT_EQ(system.call(add).type(), QDBusMessage::ReplyMessage);
    }
    // The session's LockedHint, as its lock screen sets it.
    void setLocked(const QString& id, bool locked) {
        QDBusMessage call =
            QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1/session/" + id,
                                           "org.freedesktop.login1.Session", "SetLockedHint");
        call << locked;
        ASSERT_EQ(system.call(call).type(), QDBusMessage::ReplyMessage);
    }
    // The manager's methods the service called since the last look.
    QStringList logindCalls() {
        QDBusMessage get = mockCall("org.freedesktop.login1", "/org/freedesktop/login1", "GetCalls");
        QDBusMessage reply = system.call(get);
        QStringList names;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {"(no answer)"};
        const QDBusArgument calls = reply.arguments().front().value<QDBusArgument>();
        calls.beginArray();
        while (!calls.atEnd()) {
            qulonglong time = 0;
            QString method;
            calls.beginStructure();
            calls >> time >> method;
            calls.endStructure();
            names << method;
        }
        calls.endArray();
        system.call(mockCall("org.freedesktop.login1", "/org/freedesktop/login1", "ClearCalls"));
        return names;
    }
    void activate(const QString& id) {
        QDBusArgument active;
        active.beginStructure();
        active << id << QDBusObjectPath("/org/freedesktop/login1/session/" + id);
        active.endStructure();
        set("/org/freedesktop/login1/seat/seat0", "org.freedesktop.login1.Seat", "ActiveSession",
            QVariant::fromValue(active));
    }
    void set(const QString& path, const QString& interface, const QString& name, const QVariant& value) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", path,
                                                           "org.freedesktop.DBus.Properties", "Set");
        call << interface << name << QVariant::fromValue(QDBusVariant(value));
        const QDBusMessage reply = system.call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // The service's environment: the private bus, the compose tables, and umockdev's preload
    // library before the sanitizer runtime (its allocations are not ours).
    std::vector<std::string> serviceEnv() const {
        return {"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address(), "XLOCALEDIR=/usr/share/X11/locale",
                "HOME=" + dir.path(),
                "XCOMPOSEFILE=", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    }
    std::vector<std::string> busEnv() const { return {"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address()}; }

    DbusDaemon systemBus{true};
    QDBusConnection system{QString()};
    std::unique_ptr<Process> logind;
    TempDir dir;
    std::string socket;
    std::unique_ptr<Process> service;
};

using ServiceFixture = ServiceFixtureOf<::testing::Test>;

} // namespace testsupport::service
