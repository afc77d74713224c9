#pragma once

// The framing of the i3 and sway IPC protocol: "i3-ipc", payload length and message type in the
// host's byte order, then the JSON payload. Shared by everything that talks to sway.

#include <cstdint>
#include <optional>
#include <string>

#include <QByteArray>

namespace keyglide::i3_ipc {

constexpr uint32_t subscribeType = 2;
constexpr uint32_t getTreeType = 4;
constexpr uint32_t getInputsType = 100;
// Events have the high bit set; the rest is the event's number.
constexpr uint32_t eventBit = 0x80000000u;
constexpr uint32_t workspaceEvent = eventBit | 0;
constexpr uint32_t windowEvent = eventBit | 3;
constexpr uint32_t inputEvent = eventBit | 21;

QByteArray message(uint32_t type, const QByteArray& payload);

// The largest payload taken; sway's whole tree of a busy desktop is well below it.
constexpr qsizetype maxPayload = 8 << 20;

// Takes one whole message off the front of the buffer; false while none is complete, or when the
// buffer is out of step.
bool takeMessage(QByteArray& buffer, uint32_t& type, QByteArray& payload);
// False when the front of the buffer cannot begin a message: no magic, or a length beyond
// maxPayload. The connection is then of no use.
bool inStep(const QByteArray& buffer);

// One request on a connection of its own; the reply's payload, or nothing when the socket does
// not answer with a reply of the same type within the timeout.
std::optional<QByteArray> request(const std::string& socketPath, uint32_t type, const QByteArray& payload,
                                  int timeoutMs);

} // namespace keyglide::i3_ipc
