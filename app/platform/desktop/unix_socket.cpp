#include "unix_socket.h"

#include "xdg/socket_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace keyglide::unix_socket {

namespace {

// The user the socket's folder says the compositor runs as, when the folder can be trusted.
std::optional<uid_t> folderOwner(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & 022) != 0)
        return std::nullopt;
    const uid_t self = ::geteuid();
    if (info.st_uid != self && self != 0) return std::nullopt;
    return info.st_uid;
}

bool peerIs(int fd, uid_t uid) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
           peer.uid == uid;
}

} // namespace

int connectTo(const std::string& path, int timeoutMs) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return -1;
    const std::optional<uid_t> owner = folderOwner(path);
    if (!owner) return -1;
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        int error = 0;
        socklen_t length = sizeof error;
        if (errno != EINPROGRESS || !socket_io::waitReady(fd, POLLOUT, timeoutMs) ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            ::close(fd);
            return -1;
        }
    }
    if (!peerIs(fd, *owner)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray& data, int timeoutMs) {
    return socket_io::writeAll(fd, data.constData(), static_cast<size_t>(data.size()), timeoutMs).end ==
           socket_io::End::done;
}

bool readSome(int fd, QByteArray& into, int timeoutMs) {
    const socket_io::End end = socket_io::readAll(fd, timeoutMs, [&](const char* data, size_t size) {
        into.append(data, static_cast<qsizetype>(size));
        return false;
    });
    return end == socket_io::End::done;
}

std::optional<QByteArray> readToEnd(int fd, int timeoutMs, qsizetype maxBytes) {
    QByteArray all;
    const socket_io::End end = socket_io::readAll(fd, timeoutMs, [&](const char* data, size_t size) {
        all.append(data, static_cast<qsizetype>(size));
        return all.size() <= maxBytes;
    });
    if (end != socket_io::End::closed) return std::nullopt;
    return all;
}

bool readAvailable(int fd, QByteArray& into, qsizetype maxBytes) {
    const socket_io::End end = socket_io::readAll(fd, 0, [&](const char* data, size_t size) {
        into.append(data, static_cast<qsizetype>(size));
        return into.size() < maxBytes;
    });
    return end == socket_io::End::done || end == socket_io::End::waiting;
}

void close(int fd) {
    if (fd >= 0) ::close(fd);
}

} // namespace keyglide::unix_socket
