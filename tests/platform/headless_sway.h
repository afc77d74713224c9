#pragma once

// A headless sway for tests with a runtime folder of its own: run by nobody when the tests run as
// root (sway refuses root), else by the current user. The test process may connect to its sockets.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "qt_support.h"
#include "support.h"

namespace testsupport {

namespace fs = std::filesystem;

inline std::optional<std::string> findIn(const std::string& dir, const std::string& prefix,
                                         bool skipLocks = true) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 &&
            !(skipLocks && name.size() > 5 && name.substr(name.size() - 5) == ".lock"))
            return e.path().string();
    }
    return std::nullopt;
}

// A headless sway in a runtime folder of its own. Its programs start in their own home folder:
// the test's working directory may be one that nobody cannot enter.
class Sway {
public:
    Sway() : m_asNobody(geteuid() == 0) {
        fs::create_directories(m_dir.file("run"));
        fs::create_directories(m_dir.file("home"));
        fs::permissions(m_dir.file("run"), fs::perms::owner_all);
        writeFile(m_dir.file("config"), "output HEADLESS-1 resolution 800x600\n");
        if (m_asNobody) {
            m_problem = giveToNobody(m_dir.path());
            if (!m_problem.empty()) return;
        }
        m_process.emplace(
            inOwnFolder({"sway", "-c", m_dir.file("config")},
                        {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"}));
        if (!waitFor([&] {
                return findIn(m_dir.file("run"), "sway-ipc.") && findIn(m_dir.file("run"), "wayland-");
            })) {
            m_problem = "sway did not start: " + readFile(m_dir.file("log"));
            return;
        }
        m_socket = *findIn(m_dir.file("run"), "sway-ipc.");
        m_display = fs::path(*findIn(m_dir.file("run"), "wayland-")).filename().string();
    }

    const std::string& problem() const { return m_problem; }
    const std::string& socket() const { return m_socket; }

    // A foot terminal with the given app_id, run by sway's user.
    std::unique_ptr<Process> client(const std::string& appId) {
        return std::make_unique<Process>(
            inOwnFolder({"foot", "--app-id=" + appId, "sleep", "600"}, {"WAYLAND_DISPLAY=" + m_display}));
    }
    int command(const std::string& command) {
        return run(inOwnFolder({"swaymsg", command}, {"SWAYSOCK=" + m_socket}));
    }
    void stop() { m_process.reset(); }

private:
    // argv as sway's user, in the home folder, with an environment of its own.
    std::vector<std::string> inOwnFolder(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& env) {
        // sh only enters the folder, sends the output to the log and then becomes the program
        // (the pid stays).
        std::vector<std::string> a = {"sh",
                                      "-c",
                                      "cd \"$2\" || exit 126; log=$1; shift 2; exec \"$@\" >>\"$log\" 2>&1",
                                      "sh",
                                      m_dir.file("log"),
                                      m_dir.file("home")};
        if (m_asNobody) a.insert(a.end(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        a.insert(a.end(), {"env", "-i", "HOME=" + m_dir.file("home"), "XDG_RUNTIME_DIR=" + m_dir.file("run"),
                           "PATH=/usr/bin:/bin"});
        a.insert(a.end(), env.begin(), env.end());
        a.insert(a.end(), argv.begin(), argv.end());
        return a;
    }

    bool m_asNobody;
    TempDir m_dir;
    std::optional<Process> m_process;
    std::string m_problem, m_socket, m_display;
};

} // namespace testsupport
