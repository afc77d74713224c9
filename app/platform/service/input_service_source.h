#pragma once

// Key and button presses on Wayland through the input service (keyglide-input): a system service
// reads the keyboards and mice and hands this session, while it is the seat's active one, each
// key event with the class of what it typed instead of the characters. The session itself needs
// no access to any device.

#include <chrono>
#include <optional>
#include <string>

#include "platform/evdev/evdev_keymap.h"
#include "platform/platform.h"
#include "platform/service/input_protocol.h"

class QObject;
class QProcess;
class QSocketNotifier;

namespace keyglide {

// The service's socket: KEYGLIDE_INPUT_SOCKET when set (tests, a service run by hand), else where
// its socket unit listens.
std::string inputServiceSocketPath();

class InputServiceSource : public SeatInput {
public:
    explicit InputServiceSource(std::string socketPath = input_protocol::socketPath);
    ~InputServiceSource() override;
    InputServiceSource(const InputServiceSource&) = delete;
    InputServiceSource& operator=(const InputServiceSource&) = delete;

    // Connects and waits (a few seconds at most) for the service to start streaming.
    bool attach(Handler handler) override;
    void detach() override;
    bool attached() const override { return m_attached; }
    bool isEnabled() const override { return m_attached && m_enabled; }

    // While this session is not the active one it is not connected; the service would refuse it.
    void setSessionActive(bool active) override;
    // The layout the compositor says is active, passed on to the service.
    void setActiveLayout(std::optional<uint32_t> index, const std::string& name = {}) override;

    InputError error() const override { return m_error; }
    const std::string& keymapOrigin() const { return m_keymap.origin(); }
    const std::string& socketPath() const { return m_path; }
    // Connected, and the service said it streams.
    bool streaming() const { return m_fd >= 0 && m_state == input_protocol::State::streaming; }
    // What the service said last, and when; none before it said anything.
    std::optional<input_protocol::State> serviceState() const { return m_state; }
    std::chrono::steady_clock::time_point answered() const { return m_answered; }

    // A socket exists at `path` (the service's socket unit is listening).
    static bool socketPresent(const std::string& path);

private:
    bool connectAndWait();
    void disconnect();
    void readSocket();
    // False when the connection ended or broke.
    bool handle(const input_protocol::Frame& frame);
    void drain();
    bool send(const std::string& bytes);
    void lost(InputError error);
    void scheduleReconnect();
    void deliver(const KeyEvent& event);

    std::string m_path;
    Handler m_handler;
    InputError m_error = InputError::none;
    SessionKeymap m_keymap;
    XkbContextPtr m_context;
    std::string m_keymapText;
    std::optional<uint32_t> m_layoutIndex;
    std::string m_layoutName;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QObject* m_timers = nullptr; // parent of the reconnect timer, so detach cancels it
    input_protocol::FrameReader m_reader;
    std::optional<input_protocol::State> m_state;
    std::chrono::steady_clock::time_point m_answered{};
    int m_reconnects = 0;
    bool m_attached = false;
    bool m_enabled = false;
    bool m_sessionActive = true;
    unsigned m_generation = 0;
};

// Permitted while the service streams to this session, or, not connected, when its socket is
// there and the service has not just refused this session (it can read no keyboard, serves
// another client or another user): the monitor would otherwise connect again at every refresh.
// The request enables the service through pkexec and its own helper and polkit action.
class InputServicePermission : public InputPermission {
public:
    explicit InputServicePermission(const InputServiceSource& source);
    ~InputServicePermission() override;
    bool permitted() override;
    // Pending while the authentication dialog is up (a refusal then opens the help page), refused
    // at once when no helper is installed.
    AccessRequest request() override;
    void openHelp() override;

    InputError error() const override { return m_error; }

    // The helper pkexec runs (keyglide-input-service): root's own file, not writable by anyone
    // else; empty when none is installed that way.
    static std::string helperPath();

private:
    const InputServiceSource& m_source;
    InputError m_error = InputError::none;
    QProcess* m_process = nullptr;
    // The answer is asked for around every event; the socket is not looked at that often.
    std::chrono::steady_clock::time_point m_checked{};
    bool m_present = false;
};

} // namespace keyglide
