#include "event_socket.h"

#include <QSocketNotifier>

#include "unix_socket.h"

namespace keyglide {

EventSocket::EventSocket(std::function<void(QByteArray& buffer)> takeEvents, std::function<void()> lost)
    : m_takeEvents(std::move(takeEvents)), m_lost(std::move(lost)) {}

EventSocket::~EventSocket() {
    close();
}

bool EventSocket::open(const std::string& path, const QByteArray& hello, int timeoutMs) {
    m_fd = unix_socket::connectTo(path, timeoutMs);
    if (m_fd < 0) return false;
    if (!hello.isEmpty() && !unix_socket::writeAll(m_fd, hello, timeoutMs)) {
        close();
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { read(); });
    return true;
}

void EventSocket::read() {
    if (m_fd < 0) return;
    if (!unix_socket::readAvailable(m_fd, m_buffer)) {
        close();
        if (m_lost) m_lost();
        return;
    }
    m_takeEvents(m_buffer);
}

void EventSocket::close() {
    m_notifier.reset();
    unix_socket::close(m_fd);
    m_fd = -1;
}

bool takeLine(QByteArray& buffer, QByteArray& line) {
    qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > 1 << 20) buffer.clear();
        return false;
    }
    line = buffer.left(end);
    buffer.remove(0, end + 1);
    return true;
}

} // namespace keyglide
