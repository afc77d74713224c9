// Reading and writing a socket to the end, over real socket pairs.

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "xdg/socket_io.h"

using keyglide::socket_io::End;
using keyglide::socket_io::readAll;
using keyglide::socket_io::writeAll;

namespace {

// Two connected stream sockets, closed when it goes; `blocking` leaves them as the system makes them.
struct Pair {
    explicit Pair(bool blocking = false) {
        const int type = SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK);
        EXPECT_EQ(::socketpair(AF_UNIX, type, 0, fds), 0);
    }
    ~Pair() {
        closeEnd(0);
        closeEnd(1);
    }
    void closeEnd(int end) {
        if (fds[end] >= 0) ::close(fds[end]);
        fds[end] = -1;
    }
    int fds[2] = {-1, -1};
};

std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// More than a socket's buffers hold, so that a writer without a reader fills them.
const std::string large = pattern(8 * 1024 * 1024);

std::string drain(int fd) {
    std::string all;
    readAll(fd, 5000, [&](const char* data, size_t size) {
        all.append(data, size);
        return true;
    });
    return all;
}

TEST(SocketIo, WritesEverythingOrSaysWhereItStopped) {
    struct Row {
        const char* name;
        bool blocking;
        bool reader;   // a thread reads the other end to its close
        bool peerGone; // the other end is closed first
        int timeoutMs;
        End end;
    };
    const Row rows[] = {
        {"all of it, to a reader", false, true, false, 5000, End::done},
        {"all of it, through a blocking socket", true, true, false, 5000, End::done},
        {"a full socket, not waited for", false, false, false, 0, End::waiting},
        {"a full socket, waited for a while", false, false, false, 20, End::waiting},
        {"a full blocking socket does not block", true, false, false, 0, End::waiting},
        {"a peer that has gone, without SIGPIPE", false, false, true, 5000, End::failed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pair pair(row.blocking);
        if (row.peerGone) pair.closeEnd(1);
        std::string received;
        std::thread reader;
        if (row.reader) reader = std::thread([&] { received = drain(pair.fds[1]); });
        const auto written = writeAll(pair.fds[0], large.data(), large.size(), row.timeoutMs);
        pair.closeEnd(0);
        if (reader.joinable()) reader.join();
        EXPECT_EQ(written.end, row.end);
        if (row.end == End::done) {
            EXPECT_EQ(written.bytes, large.size());
            EXPECT_EQ(received, large);
        } else if (row.end == End::waiting) {
            EXPECT_GT(written.bytes, 0u);
            EXPECT_LT(written.bytes, large.size());
        } else {
            EXPECT_EQ(written.bytes, 0u);
        }
    }
}

TEST(SocketIo, ReadsToTheEndOrUntilItHasWhatItWants) {
    struct Row {
        const char* name;
        size_t sent;
        bool closed;   // the writer closes its end after sending
        size_t wanted; // bytes after which `take` wants no more; 0 for all
        int timeoutMs;
        End end;
        size_t read;
    };
    const Row rows[] = {
        {"to the end of the stream", 300000, true, 0, 5000, End::closed, 300000},
        {"an empty stream", 0, true, 0, 5000, End::closed, 0},
        {"what is there now", 1000, false, 0, 0, End::waiting, 1000},
        {"nothing within the timeout", 0, false, 0, 20, End::waiting, 0},
        {"as much as it wants, the rest left waiting", 1000, true, 1, 5000, End::done, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pair pair;
        const std::string text = pattern(row.sent);
        std::thread writer([&] {
            writeAll(pair.fds[1], text.data(), text.size(), 5000);
            if (row.closed) ::shutdown(pair.fds[1], SHUT_WR);
        });
        if (!row.closed) writer.join(); // all of it waits before the read
        std::string received;
        const End end = readAll(pair.fds[0], row.timeoutMs, [&](const char* data, size_t size) {
            received.append(data, size);
            return row.wanted == 0 || received.size() < row.wanted;
        });
        if (writer.joinable()) writer.join();
        EXPECT_EQ(end, row.end);
        if (row.wanted == 0) {
            EXPECT_EQ(received, text);
        } else {
            // What it did not want is still in the socket.
            EXPECT_EQ(received + drain(pair.fds[0]), text);
        }
    }
}

TEST(SocketIo, AnythingButASocketFails) {
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC | O_NONBLOCK), 0);
    EXPECT_EQ(readAll(pipe[0], 0, [](const char*, size_t) { return true; }), End::failed);
    EXPECT_EQ(writeAll(pipe[1], "x", 1, 0).end, End::failed);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

std::atomic<int> interruptions = 0;

void interrupted(int) {
    ++interruptions;
}

// Signals that interrupt the waits (a handler without SA_RESTART) neither end the read nor lose data.
TEST(SocketIo, AnInterruptedWaitWaitsOn) {
    struct sigaction action {};
    action.sa_handler = interrupted;
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
    Pair pair;
    const pthread_t reading = pthread_self();
    std::atomic<bool> stop = false;
    std::thread signaller([&] {
        while (!stop) pthread_kill(reading, SIGUSR1);
    });
    std::thread writer([&] {
        // Sent once the reader has been interrupted a good many times, waiting or not.
        while (interruptions < 200) std::this_thread::yield();
        const std::string text = pattern(100000);
        writeAll(pair.fds[1], text.data(), text.size(), 5000);
        pair.closeEnd(1);
    });
    std::string received;
    const End end = readAll(pair.fds[0], 10000, [&](const char* data, size_t size) {
        received.append(data, size);
        return true;
    });
    stop = true;
    signaller.join();
    writer.join();
    ::sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(end, End::closed);
    EXPECT_EQ(received, pattern(100000));
    EXPECT_GE(interruptions.load(), 200);
}

} // namespace
