#include "fake_compositors.h"

#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qt_support.h"
#include "support.h"

namespace testsupport {

std::string i3Frame(uint32_t type, const std::string& payload) {
    std::string m = "i3-ipc";
    uint32_t length = static_cast<uint32_t>(payload.size());
    m.append(reinterpret_cast<const char*>(&length), 4);
    m.append(reinterpret_cast<const char*>(&type), 4);
    return m + payload;
}

SocketServer::SocketServer(const std::vector<std::string>& paths, OnData onData)
    : m_onData(std::move(onData)) {
    for (const auto& p : paths) m_listening.push_back(listenUnix(p));
    m_thread = std::thread([this] { serve(); });
}

SocketServer::~SocketServer() {
    m_stop = true;
    m_thread.join();
    for (int fd : m_listening) close(fd);
    closeClients();
}

std::vector<int> SocketServer::clients(size_t listening) {
    std::lock_guard lock(mutex);
    std::vector<int> fds;
    for (auto& [fd, c] : m_clients)
        if (c.listening == listening) fds.push_back(fd);
    return fds;
}

void SocketServer::sendAll(const std::string& bytes, size_t listening) {
    for (int fd : clients(listening)) (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void SocketServer::closeClients() {
    std::lock_guard lock(mutex);
    for (auto& [fd, c] : m_clients) close(fd);
    m_clients.clear();
}

void SocketServer::drop(int fd) {
    close(fd);
    m_clients.erase(fd);
}

void SocketServer::serve() {
    while (!m_stop) {
        std::vector<pollfd> p;
        std::vector<int> fds;
        {
            std::lock_guard lock(mutex);
            for (int fd : m_listening) p.push_back({fd, POLLIN, 0});
            for (auto& [fd, c] : m_clients) {
                p.push_back({fd, POLLIN, 0});
                fds.push_back(fd);
            }
        }
        if (poll(p.data(), p.size(), 20) <= 0) continue;
        std::lock_guard lock(mutex);
        for (size_t i = 0; i < m_listening.size(); ++i)
            if (p[i].revents & POLLIN) {
                int c = accept4(m_listening[i], nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) m_clients[c] = Client{i, {}};
            }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(p[m_listening.size() + i].revents & (POLLIN | POLLHUP))) continue;
            auto it = m_clients.find(fds[i]);
            if (it == m_clients.end()) continue;
            char chunk[4096];
            ssize_t n = read(fds[i], chunk, sizeof chunk);
            if (n <= 0) {
                drop(fds[i]);
                continue;
            }
            it->second.buffer.append(chunk, static_cast<size_t>(n));
            m_onData(fds[i], it->second.buffer);
        }
    }
}

FakeSway::FakeSway(const std::string& path)
    : m_server({path}, [this](int fd, std::string& buffer) { onData(fd, buffer); }) {}

void FakeSway::setTree(const std::string& json) {
    std::lock_guard lock(m_server.mutex);
    m_tree = json;
}

void FakeSway::setInputs(const std::string& json) {
    std::lock_guard lock(m_server.mutex);
    m_inputs = json;
}

void FakeSway::event(uint32_t type, const std::string& json) {
    m_server.sendAll(i3Frame(type | 0x80000000u, json));
}

void FakeSway::inputEvent(const std::string& json, bool split) {
    std::string bytes = i3Frame(0x80000015u, json);
    if (!split) return m_server.sendAll(bytes);
    m_server.sendAll(bytes.substr(0, 9));
    QTest::qWait(50); // read apart, most likely
    m_server.sendAll(bytes.substr(9));
}

std::vector<std::string> FakeSway::subscriptions() {
    std::lock_guard lock(m_server.mutex);
    return m_subscriptions;
}

void FakeSway::onData(int fd, std::string& buffer) {
    while (buffer.size() >= 14) {
        uint32_t length, type;
        std::memcpy(&length, buffer.data() + 6, 4);
        std::memcpy(&type, buffer.data() + 10, 4);
        if (buffer.size() < 14 + length) return;
        std::string payload = buffer.substr(14, length);
        buffer.erase(0, 14 + length);
        if (type == 2) {
            m_subscriptions.push_back(payload);
            std::string ok = i3Frame(2, R"({"success":true})");
            (void)::send(fd, ok.data(), ok.size(), MSG_NOSIGNAL);
            continue;
        }
        // A request: answered, and the connection closed.
        std::string reply = i3Frame(type, type == 4 ? m_tree : type == 100 ? m_inputs : "[]");
        (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        m_server.drop(fd);
        return;
    }
}

FakeHyprland::FakeHyprland(const std::string& folder)
    : m_server(((void)std::filesystem::create_directories(folder),
                std::vector<std::string>{folder + "/.socket.sock", folder + "/.socket2.sock"}),
               [this](int fd, std::string& buffer) { onData(fd, buffer); }) {}

void FakeHyprland::setActive(const std::string& json) {
    std::lock_guard lock(m_server.mutex);
    m_active = json;
}

void FakeHyprland::setDevices(const std::string& json) {
    std::lock_guard lock(m_server.mutex);
    m_devices = json;
}

std::vector<std::string> FakeHyprland::requests() {
    std::lock_guard lock(m_server.mutex);
    return m_requests;
}

void FakeHyprland::onData(int fd, std::string& buffer) {
    m_requests.push_back(buffer);
    const std::string& reply = buffer == "j/activewindow" ? m_active
                               : buffer == "j/devices"    ? m_devices
                                                          : std::string("unknown request");
    (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    m_server.drop(fd);
}

} // namespace testsupport
