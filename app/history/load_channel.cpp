#include "load_channel.h"

namespace keyglide::history {

bool Channel::handOver(Chunk& chunk) {
    std::unique_lock lock(m_mutex);
    if (m_stopped) return false;
    m_filled.push_back(std::move(chunk));
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_stopped || !m_empty.empty() || m_made < depth; });
    if (m_stopped) return false;
    if (m_empty.empty()) {
        ++m_made;
        lock.unlock();
        chunk = Chunk::reserved();
        return true;
    }
    chunk = std::move(m_empty.back());
    m_empty.pop_back();
    return true;
}

void Channel::close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

bool Channel::next(Chunk& chunk) {
    std::unique_lock lock(m_mutex);
    if (!chunk.empty()) {
        chunk.clear();
        m_empty.push_back(std::move(chunk));
        m_changed.notify_all();
    }
    m_changed.wait(lock, [this] { return m_closed || !m_filled.empty(); });
    if (m_filled.empty()) return false;
    chunk = std::move(m_filled.front());
    m_filled.pop_front();
    return true;
}

void Channel::stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

} // namespace keyglide::history
