#pragma once

// Reading and writing a stream socket to the end, whether it blocks or not: interrupted calls are
// made again, a full or empty socket is waited for up to a timeout, and a peer that has gone
// never raises SIGPIPE.

#include <cstddef>
#include <functional>

namespace keyglide::socket_io {

// Why a transfer stopped.
enum class End {
    done,    // everything was written, or the reader took all it wanted
    waiting, // the socket was not ready within the timeout (at once, for a timeout of 0)
    closed,  // the peer closed the stream (when reading)
    failed,  // an error: the connection is lost
};

struct Written {
    size_t bytes; // sent before it stopped
    End end;
};

// Sends `size` bytes, waiting up to `timeoutMs` (0: not at all, negative: for ever) each time the
// socket is full.
Written writeAll(int fd, const char* data, size_t size, int timeoutMs);

// Receives what arrives and hands each piece to `take`, which returns false when it wants no more
// (`done`; the socket is not touched after that, so `take` may close it). Until then it reads to
// the end of the stream (`closed`), an error (`failed`), or until nothing arrives within
// `timeoutMs` (`waiting`; 0 takes only what is there now, negative waits for ever).
End readAll(int fd, int timeoutMs, const std::function<bool(const char* data, size_t size)>& take);

// Whether the socket is ready for `events` (POLLIN, POLLOUT) within `timeoutMs`; a hang-up or an
// error counts as ready, for the next call to report.
bool waitReady(int fd, short events, int timeoutMs);

} // namespace keyglide::socket_io
