#pragma once

// The compositors' side of their IPC sockets, served from a thread of the test's own: sway's
// (the i3 IPC protocol) and Hyprland's two sockets. Tests set what the compositor answers and
// send it events.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// One i3 IPC message: magic, payload length and type (native byte order), payload.
std::string i3Frame(uint32_t type, const std::string& payload);

// Polls listening sockets and their clients on a thread of its own; `onData` sees each client's
// bytes as they come (under `mutex`) and may answer or drop it.
class SocketServer {
public:
    using OnData = std::function<void(int fd, std::string& buffer)>;
    SocketServer(const std::vector<std::string>& paths, OnData onData);
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // Every accepted client still open, by the listening socket it came to.
    std::vector<int> clients(size_t listening = 0);
    void sendAll(const std::string& bytes, size_t listening = 0);
    void closeClients();
    // Called from onData (under the lock) to end a client.
    void drop(int fd);

    std::mutex mutex;

private:
    struct Client {
        size_t listening;
        std::string buffer;
    };
    void serve();

    OnData m_onData;
    std::vector<int> m_listening;
    std::map<int, Client> m_clients;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// sway: get_tree and get_inputs answered with what was set, subscriptions acknowledged and
// their connections kept for events.
class FakeSway {
public:
    explicit FakeSway(const std::string& path);

    void setTree(const std::string& json);
    void setInputs(const std::string& json);
    // An event of `type` (without the event bit) to every subscriber.
    void event(uint32_t type, const std::string& json);
    // An input event, whole or in two writes that the client reads apart.
    void inputEvent(const std::string& json, bool split = false);
    std::vector<std::string> subscriptions();
    size_t subscribers() { return m_server.clients().size(); }
    void closeAll() { m_server.closeClients(); }

private:
    void onData(int fd, std::string& buffer);

    std::string m_tree = R"({"id":1,"type":"root","nodes":[]})";
    std::string m_inputs = "[]";
    std::vector<std::string> m_subscriptions;
    SocketServer m_server;
};

// Hyprland in `folder`: "j/activewindow" and "j/devices" on the request socket, each answered
// and closed; event lines on the event socket.
class FakeHyprland {
public:
    explicit FakeHyprland(const std::string& folder);

    void setActive(const std::string& json);
    void setDevices(const std::string& json);
    // To every event connection; `text` may hold part of a line.
    void send(const std::string& text) { m_server.sendAll(text, 1); }
    size_t listeners() { return m_server.clients(1).size(); }
    void closeAll() { m_server.closeClients(); }
    std::vector<std::string> requests();

private:
    void onData(int fd, std::string& buffer);

    std::string m_active = "{}";
    std::string m_devices = R"({"mice":[],"keyboards":[]})";
    std::vector<std::string> m_requests;
    SocketServer m_server;
};

} // namespace testsupport
