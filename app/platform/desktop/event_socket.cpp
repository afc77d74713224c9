#include "event_socket.h"

#include <QSocketNotifier>

#include "unix_socket.h"

namespace keyglide {

EventSocket::EventSocket(std::function<bool(QByteArray& buffer)> takeEvents, std::function<void()> lost)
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
    for (;;) {
        const bool open = unix_socket::readAvailable(m_fd, m_buffer, maxBuffered);
        const bool more = open && m_buffer.size() >= maxBuffered; // the socket may hold the rest
        // Events that came in with the end of the connection happened before it. What is still
        // unread after the whole events went is one event, too large to be one.
        if ((!m_buffer.isEmpty() && !m_takeEvents(m_buffer)) || !open || m_buffer.size() >= maxBuffered) {
            drop();
            return;
        }
        if (!more) return;
    }
}

void EventSocket::drop() {
    close();
    m_buffer.clear();
    if (m_lost) m_lost();
}

void EventSocket::close() {
    m_notifier.reset();
    unix_socket::close(m_fd);
    m_fd = -1;
}

bool LineFramer::take(QByteArray& buffer, QByteArray& line) {
    for (;;) {
        const qsizetype end = buffer.indexOf('\n');
        if (end < 0) {
            if (m_dropping || buffer.size() > m_cap) {
                m_dropping = true;
                buffer.clear();
            }
            return false;
        }
        const bool whole = !m_dropping && end <= m_cap;
        m_dropping = false;
        if (whole) line = buffer.left(end);
        buffer.remove(0, end + 1);
        if (whole) return true;
    }
}

} // namespace keyglide
