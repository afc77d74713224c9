#pragma once

// The long-lived event connection of a compositor client (sway's subscription, Hyprland's
// .socket2.sock): connected once, read whenever it is readable or the owner asks, and closed for
// good when the compositor goes away. There is no reconnecting: the owner is unavailable then.

#include <functional>
#include <memory>
#include <string>

#include <QByteArray>

class QSocketNotifier;

namespace keyglide {

class EventSocket {
public:
    // `takeEvents` takes what is complete off the front of the buffer and leaves the rest for the
    // next read, or returns false when the peer broke the framing; `lost` runs once the connection
    // has been closed because the peer went away or misbehaved. A peer whose unread part grows past
    // `maxBuffered` is disconnected too.
    EventSocket(std::function<bool(QByteArray& buffer)> takeEvents, std::function<void()> lost = {});
    ~EventSocket();
    EventSocket(const EventSocket&) = delete;
    EventSocket& operator=(const EventSocket&) = delete;

    // Connects and sends `hello` (unless empty) before anything is read; false, and closed, when
    // either fails.
    bool open(const std::string& path, const QByteArray& hello, int timeoutMs);
    bool isOpen() const { return m_fd >= 0; }
    // Reads what is waiting, without waiting, and hands it on; does nothing once closed.
    void read();

private:
    void close();
    void drop();

    std::function<bool(QByteArray&)> m_takeEvents;
    std::function<void()> m_lost;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_buffer;
};

// What a compositor's event connection may leave unread at once; more is a broken peer.
constexpr qsizetype maxBuffered = 16 << 20;

// Whole lines (without their '\n') off the front of a stream's buffer. A line longer than `cap` is
// dropped whole, up to its end, however it arrives: a peer cannot grow the buffer, and the tail of
// an over-long line is never taken for a line of its own.
class LineFramer {
public:
    explicit LineFramer(qsizetype cap = 1 << 20) : m_cap(cap) {}
    // False while no whole line is waiting.
    bool take(QByteArray& buffer, QByteArray& line);

private:
    qsizetype m_cap;
    bool m_dropping = false; // inside an over-long line, until its end
};

} // namespace keyglide
