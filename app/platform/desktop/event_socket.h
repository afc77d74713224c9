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
    // next read; `lost` runs once the connection has been closed because the peer went away.
    EventSocket(std::function<void(QByteArray& buffer)> takeEvents, std::function<void()> lost = {});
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

    std::function<void(QByteArray&)> m_takeEvents;
    std::function<void()> m_lost;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_buffer;
};

// Takes one whole line (without its '\n') off the front of the buffer; false while none is
// complete. A line that never ends is dropped once it passes 1 MiB, so a misbehaving peer cannot
// grow the buffer forever.
bool takeLine(QByteArray& buffer, QByteArray& line);

} // namespace keyglide
