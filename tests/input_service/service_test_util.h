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

// A private system bus, logind's mock with the active session "c1" of this process's user, and
// the service listening in a folder of its own.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        system = connectTo(systemBus);
        ASSERT_TRUE(system.isConnected());
        logind = startDbusMock(system, "org.freedesktop.login1", {"--template", "logind"}, busEnv());
        ASSERT_TRUE(logind);
        addSession("c1", ::getuid(), "tester");
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        socket = dir.file("input.socket");
    }

    // Starts the service; `prefix` runs it under another program (umockdev-run).
    void startService(std::vector<std::string> prefix = {}) {
        prefix.insert(prefix.end(), {KEYGLIDE_INPUT_SERVICE, "--socket", socket});
        service = std::make_unique<Process>(
            prefix, std::vector<std::string>{
                        "DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address(), "XLOCALEDIR=/usr/share/X11/locale",
                        "HOME=" + dir.path(),
                        "XCOMPOSEFILE=", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(std::filesystem::exists(socket));
    }

    // A session on seat0 that logind makes the active one.
    void addSession(const QString& id, uint uid, const QString& name) {
        QDBusMessage add = mockCall("org.freedesktop.login1", "/org/freedesktop/login1", "AddSession");
        add << id << QStringLiteral("seat0") << uid << name << true;
        ASSERT_EQ(system.call(add).type(), QDBusMessage::ReplyMessage);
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
        ASSERT_EQ(system.call(call).type(), QDBusMessage::ReplyMessage);
    }

    std::vector<std::string> busEnv() const { return {"DBUS_SYSTEM_BUS_ADDRESS=" + systemBus.address()}; }

    DbusDaemon systemBus{true};
    QDBusConnection system{QString()};
    std::unique_ptr<Process> logind;
    TempDir dir;
    std::string socket;
    std::unique_ptr<Process> service;
};

} // namespace testsupport::service
