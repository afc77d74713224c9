#include "i3_ipc.h"

#include <algorithm>
#include <cstring>

#include "unix_socket.h"

namespace keyglide::i3_ipc {

namespace {

constexpr char magic[] = "i3-ipc";
constexpr int magicSize = 6;
constexpr int headerSize = magicSize + 8;

} // namespace

QByteArray message(uint32_t type, const QByteArray& payload) {
    QByteArray m(magic, magicSize);
    uint32_t length = static_cast<uint32_t>(payload.size());
    m.append(reinterpret_cast<const char*>(&length), 4);
    m.append(reinterpret_cast<const char*>(&type), 4);
    m.append(payload);
    return m;
}

bool inStep(const QByteArray& buffer) {
    const qsizetype known = std::min<qsizetype>(buffer.size(), magicSize);
    if (std::memcmp(buffer.constData(), magic, static_cast<size_t>(known)) != 0) return false;
    if (buffer.size() < headerSize) return true;
    uint32_t length = 0;
    std::memcpy(&length, buffer.constData() + magicSize, 4);
    return qsizetype(length) <= maxPayload;
}

bool takeMessage(QByteArray& buffer, uint32_t& type, QByteArray& payload) {
    if (buffer.size() < headerSize || !inStep(buffer)) return false;
    uint32_t length = 0;
    std::memcpy(&length, buffer.constData() + magicSize, 4);
    if (qsizetype(headerSize) + qsizetype(length) > buffer.size()) return false;
    std::memcpy(&type, buffer.constData() + magicSize + 4, 4);
    payload = buffer.mid(headerSize, length);
    buffer.remove(0, qsizetype(headerSize) + qsizetype(length));
    return true;
}

std::optional<QByteArray> request(const std::string& socketPath, uint32_t type, const QByteArray& payload,
                                  int timeoutMs) {
    int fd = unix_socket::connectTo(socketPath, timeoutMs);
    if (fd < 0) return std::nullopt;
    std::optional<QByteArray> result;
    QByteArray buffer;
    uint32_t replyType = 0;
    QByteArray reply;
    if (unix_socket::writeAll(fd, message(type, payload), timeoutMs)) {
        bool complete = false;
        while (!(complete = takeMessage(buffer, replyType, reply)))
            if (!inStep(buffer) || !unix_socket::readSome(fd, buffer, timeoutMs)) break;
        if (complete && replyType == type) result = reply;
    }
    unix_socket::close(fd);
    return result;
}

} // namespace keyglide::i3_ipc
