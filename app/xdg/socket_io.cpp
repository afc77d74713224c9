#include "socket_io.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace keyglide::socket_io {

bool waitReady(int fd, short events, int timeoutMs) {
    if (timeoutMs == 0) return false;
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

Written writeAll(int fd, const char* data, size_t size, int timeoutMs) {
    size_t sent = 0;
    while (sent < size) {
        // Never blocking here, so that the timeout holds on a blocking socket too.
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitReady(fd, POLLOUT, timeoutMs)) continue;
            return {sent, End::waiting};
        }
        return {sent, End::failed};
    }
    return {sent, End::done};
}

End readAll(int fd, int timeoutMs, const std::function<bool(const char* data, size_t size)>& take) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            if (!take(buffer, static_cast<size_t>(n))) return End::done;
            continue;
        }
        if (n == 0) return End::closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (waitReady(fd, POLLIN, timeoutMs)) continue;
            return End::waiting;
        }
        return End::failed;
    }
}

} // namespace keyglide::socket_io
