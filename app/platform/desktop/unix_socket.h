#pragma once

// Small blocking helpers for the compositors' local IPC sockets (QtNetwork stays out of this
// library). Every call has a deadline, so a compositor that hangs cannot hang us.

#include <optional>
#include <string>

#include <QByteArray>

namespace keyglide::unix_socket {

// A connected stream socket (close-on-exec) to a compositor of this user, or -1. The socket's
// folder must be a folder (not a link to one) that only its owner can write to, and both it and
// the peer (SO_PEERCRED) must be this user's: another local user could otherwise stand in for the
// compositor (Hyprland's fallback under /tmp/hypr/ is anyone's to create). Run as root, the owner
// of the folder stands in for this user.
int connectTo(const std::string& path, int timeoutMs);
bool writeAll(int fd, const QByteArray& data, int timeoutMs);
// Appends what arrives within the timeout; false on end of stream or error.
bool readSome(int fd, QByteArray& into, int timeoutMs);
// Everything until the peer closes the stream; nothing when that is more than `maxBytes`.
std::optional<QByteArray> readToEnd(int fd, int timeoutMs, qsizetype maxBytes);
// Appends what is waiting, without waiting, until `into` holds `maxBytes` (the rest stays in the
// socket); false when the peer closed the stream or it failed (the caller has lost the connection).
bool readAvailable(int fd, QByteArray& into, qsizetype maxBytes);
void close(int fd);

} // namespace keyglide::unix_socket
