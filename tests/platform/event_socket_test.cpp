#include "platform/desktop/event_socket.h"
#include "platform/desktop/i3_ipc.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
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

} // namespace
