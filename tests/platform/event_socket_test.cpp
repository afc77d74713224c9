#include "platform/desktop/event_socket.h"
#include "platform/desktop/i3_ipc.h"
#include "platform/desktop/unix_socket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "qt_support.h"
#include "support.h"

using namespace keyglide;

namespace {

std::vector<std::string> drain(LineFramer& lines, QByteArray& buffer) {
    std::vector<std::string> out;
    QByteArray line;
    while (lines.take(buffer, line)) out.push_back(line.toStdString());
    return out;
}

TEST(LineFramer, SplitsWholeLinesAndKeepsThePartialRest) {
    struct Row {
        const char* name;
        QByteArray buffer;
        std::vector<std::string> lines;
        QByteArray rest;
    };
    const Row rows[] = {
        {"nothing yet", "", {}, ""},
        {"a partial line waits", "activewindow>>foot", {}, "activewindow>>foot"},
        {"two lines and a partial", "a>>1\nb>>2\nc>>", {"a>>1", "b>>2"}, "c>>"},
        {"an empty line is a line", "\nx\n", {"", "x"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LineFramer lines;
        QByteArray buffer = row.buffer;
        EXPECT_EQ(drain(lines, buffer), row.lines);
        EXPECT_EQ(buffer, row.rest);
    }
}

// However an over-long line arrives, none of it is taken for a line, and the buffer stays small.
TEST(LineFramer, ALineOverTheCapIsDroppedWhole) {
    const QByteArray longLine = QByteArray(3 << 19, 'x') + "\n"; // 1.5 MiB
    struct Row {
        const char* name;
        qsizetype piece;
    };
    for (const Row row : {Row{"in 64 KiB pieces", 64 << 10}, Row{"at once", longLine.size()},
                          Row{"in 1000-byte pieces", 1000}}) {
        SCOPED_TRACE(row.name);
        LineFramer lines;
        const QByteArray stream = "before\n" + longLine + "after\n";
        QByteArray buffer;
        std::vector<std::string> got;
        for (qsizetype at = 0; at < stream.size(); at += row.piece) {
            buffer.append(stream.mid(at, row.piece));
            for (auto& line : drain(lines, buffer)) got.push_back(line);
            ASSERT_LE(buffer.size(), (1 << 20) + row.piece);
        }
        EXPECT_EQ(got, (std::vector<std::string>{"before", "after"}));
    }
    // A line of exactly the cap is still a line.
    LineFramer lines;
    QByteArray buffer = QByteArray(1 << 20, 'y') + "\n";
    EXPECT_EQ(drain(lines, buffer).size(), 1u);
}

TEST(I3Framing, MessagesOutOfStepOrOverTheCapAreRefused) {
    const QByteArray header("i3-ipc", 6);
    auto withLength = [&](uint32_t length) {
        QByteArray m = header;
        m.append(reinterpret_cast<const char*>(&length), 4);
        const uint32_t type = i3_ipc::windowEvent;
        m.append(reinterpret_cast<const char*>(&type), 4);
        return m;
    };
    struct Row {
        const char* name;
        QByteArray buffer;
        bool inStep;
        bool taken;
    };
    const Row rows[] = {
        {"a whole message", i3_ipc::message(i3_ipc::windowEvent, "{}"), true, true},
        {"half a magic", "i3-", true, false},
        {"a header without its payload", withLength(10), true, false},
        {"the largest payload announced", withLength(i3_ipc::maxPayload), true, false},
        {"4 GiB - 1 announced", withLength(0xFFFFFFFFu), false, false},
        {"no magic", "{\"change\":\"focus\"}", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray buffer = row.buffer;
        uint32_t type = 0;
        QByteArray payload;
        EXPECT_EQ(i3_ipc::inStep(buffer), row.inStep);
        EXPECT_EQ(i3_ipc::takeMessage(buffer, type, payload), row.taken);
    }
}

// A compositor that announces a message of 4 GiB - 1 is disconnected at once, after the whole
// messages before it.
TEST(EventSocket, APeerBreakingTheFramingIsDisconnected) {
    testsupport::application();
    testsupport::TempDir dir;
    const std::string path = dir.file("ipc.sock");
    const int server = testsupport::listenUnix(path);
    ASSERT_GE(server, 0);

    int lost = 0;
    std::vector<QByteArray> payloads;
    EventSocket socket(
        [&](QByteArray& buffer) {
            uint32_t type = 0;
            QByteArray payload;
            while (i3_ipc::takeMessage(buffer, type, payload)) payloads.push_back(payload);
            return i3_ipc::inStep(buffer);
        },
        [&] { ++lost; });
    ASSERT_TRUE(socket.open(path, {}, 1000));
    const int peer = ::accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    QByteArray sent = i3_ipc::message(i3_ipc::windowEvent, "{\"change\":\"focus\"}");
    const uint32_t huge = 0xFFFFFFFFu, type = i3_ipc::windowEvent;
    sent.append("i3-ipc", 6);
    sent.append(reinterpret_cast<const char*>(&huge), 4);
    sent.append(reinterpret_cast<const char*>(&type), 4);
    sent.append(QByteArray(1000, 'x'));
    ASSERT_EQ(::send(peer, sent.constData(), static_cast<size_t>(sent.size()), 0), sent.size());
    socket.read();
    EXPECT_EQ(payloads, std::vector<QByteArray>{"{\"change\":\"focus\"}"});
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(lost, 1);
    ::close(peer);
    ::close(server);
}

TEST(EventSocket, EventsThatArriveWithTheEndAreTakenBeforeTheLoss) {
    testsupport::application();
    testsupport::TempDir dir;
    int server = testsupport::listenUnix(dir.file("events.sock"));
    ASSERT_GE(server, 0);
    std::vector<std::string> events;
    int lost = 0;
    LineFramer lines;
    EventSocket socket(
        [&](QByteArray& buffer) {
            for (const std::string& line : drain(lines, buffer))
                events.push_back(line + (lost ? " after the loss" : ""));
            return true;
        },
        [&] { ++lost; });
    ASSERT_TRUE(socket.open(dir.file("events.sock"), "hello", 1000));
    int peer = accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::send(peer, "a\nb\n", 4, MSG_NOSIGNAL), 4);
    close(peer);
    close(server);

    socket.read();
    EXPECT_EQ(events, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(socket.isOpen());
}

// Another local user must not stand in for the compositor: the socket's folder must be a folder
// only its owner writes to, and the peer must be that owner.
TEST(UnixSocket, ACompositorIsTrustedOnlyInAFolderAndAsAPeerOfThisUser) {
    namespace fs = std::filesystem;
    struct Row {
        const char* name;
        std::function<std::string(const fs::path& dir)> serve; // the path to connect to
        bool connects;
        bool asRoot = false;
    };
    const Row rows[] = {
        {"a folder of this user's", [](const fs::path& dir) { return (dir / "s" / "ipc.sock").string(); },
         true},
        {"a folder anyone can write to",
         [](const fs::path& dir) {
             ::chmod((dir / "s").c_str(), 0777);
             return (dir / "s" / "ipc.sock").string();
         },
         false},
        {"a folder the group can write to",
         [](const fs::path& dir) {
             ::chmod((dir / "s").c_str(), 0770);
             return (dir / "s" / "ipc.sock").string();
         },
         false},
        {"a link to the folder",
         [](const fs::path& dir) {
             fs::create_directory_symlink(dir / "s", dir / "link");
             return (dir / "link" / "ipc.sock").string();
         },
         false},
        {"a peer of another user", [](const fs::path& dir) { return (dir / "s" / "ipc.sock").string(); },
         false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.asRoot && ::geteuid() != 0) continue;
        testsupport::TempDir temp;
        const fs::path dir = temp.path();
        fs::create_directory(dir / "s");
        ::chmod((dir / "s").c_str(), 0700);
        const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        (dir / "s" / "ipc.sock").string().copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const std::string path = row.serve(dir);
        pid_t child = -1;
        if (row.asRoot) {
            // The peer's credentials are those of whoever listens: nobody, in a folder of root's.
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            child = fork();
            if (child == 0) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(server, 1) != 0) _exit(1);
                (void)!::write(ready[1], "x", 1);
                for (;;) ::pause();
            }
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the peer listens";
            ::close(ready[0]);
            // A plain connection goes through: the refusal below is the check's.
            const int plain = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            EXPECT_EQ(::connect(plain, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(plain);
        } else {
            ASSERT_EQ(::listen(server, 1), 0);
        }
        const int fd = unix_socket::connectTo(path, 1000);
        EXPECT_EQ(fd >= 0, row.connects);
        unix_socket::close(fd);
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ::close(server);
    }
}

} // namespace
