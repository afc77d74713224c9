#pragma once

// The hand-over of a load's rows from the thread that reads them to the thread that decodes them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace keyglide::history {

// Stored rows read but not yet decoded: the key and the totals text of row after row, back to back.
struct Chunk {
    // Big enough that a hand-over per chunk costs nothing beside its rows, small enough that the
    // few chunks in use stay in the processor's cache between the two threads.
    static constexpr size_t capacity = 200 * 1024;

    std::string text;
    // Per row: where its key ends in `text`, then where its totals end.
    std::vector<size_t> ends;

    // Only the reading side fills chunks: the decoding side takes them as they come, and never
    // allocates one.
    static Chunk reserved() {
        Chunk chunk;
        chunk.text.reserve(capacity + capacity / 4);
        chunk.ends.reserve(capacity / 64);
        return chunk;
    }
    bool empty() const { return ends.empty(); }
    bool full() const { return text.size() >= capacity; }
    void add(std::string_view key, std::string_view totals) {
        text.append(key);
        ends.push_back(text.size());
        text.append(totals);
        ends.push_back(text.size());
    }
    void clear() {
        text.clear();
        ends.clear();
    }
};

// The load's hand-over from the queue's thread, which reads, to the calling thread, which decodes.
// Chunks go round: a few at most are filled, waiting or being decoded, so the reading side stays a
// few chunks ahead and the memory does not grow with the history.
class Channel {
public:
    // The reading side: passes a filled chunk on and gives `chunk` an empty one. False once the
    // decoding side has stopped.
    bool handOver(Chunk& chunk);
    // The reading side, whether it finished or failed: no more chunks come.
    void close();

    // The decoding side: gives back the chunk it holds, if any, and takes the next filled one.
    // False when the reading side has closed and every chunk it handed over was taken.
    bool next(Chunk& chunk);
    // The decoding side failed: the reading side stops at its next hand-over.
    void stop();

private:
    // Chunks in use at most: one being filled, one being decoded and two waiting between.
    static constexpr size_t depth = 4;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_filled;
    std::vector<Chunk> m_empty;
    size_t m_made = 1; // the reading side starts with one of its own
    bool m_closed = false;
    bool m_stopped = false;
};

} // namespace keyglide::history
