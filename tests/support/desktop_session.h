#pragma once

// A desktop session of its own for the real compositors: a folder (home, runtime folder, log)
// owned by the session's user, that user's session bus and an empty system bus (no logind, no
// polkit; the buses start only the services a test puts in services()), and programs started as
// that user in the home folder with an environment of the session's own. The user is nobody when
// the tests run as root (compositors and their clients refuse root or lose their capabilities),
// else the current user. Every process of the session is marked; the session ends them all, by
// their ids, when it goes.

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support.h"

namespace testsupport {

class DesktopSession {
public:
    DesktopSession() : m_asNobody(geteuid() == 0) {
        namespace fs = std::filesystem;
        fs::create_directories(m_dir.file("run"));
        fs::create_directories(m_dir.file("services"));
        fs::create_directories(m_dir.file("home/.config"));
        fs::create_directories(m_dir.file("home/.local/share"));
        fs::permissions(m_dir.file("run"), fs::perms::owner_all);
        for (const char* type : {"session", "system"})
            writeFile(
                m_dir.file(std::string(type) + ".conf"),
                std::string("<busconfig>\n  <type>") + type +
                    "</type>\n  <listen>unix:path=" + busPath(type) +
                    "</listen>\n  <auth>EXTERNAL</auth>\n  <servicedir>" + m_dir.file("services") +
                    "</servicedir>\n"
                    "  <policy context=\"default\">\n    <allow user=\"*\"/>\n"
                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                    "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        if (m_asNobody) {
            m_problem = giveToNobody(m_dir.path(), &m_uid);
            if (!m_problem.empty()) return;
        } else {
            m_uid = geteuid();
        }
        for (const char* type : {"session", "system"})
            m_buses.push_back(
                start({"dbus-daemon", "--config-file=" + m_dir.file(std::string(type) + ".conf"), "--nofork",
                       "--nopidfile"}));
        if (!waitForFile(busPath("session")) || !waitForFile(busPath("system")))
            m_problem = "the session's buses did not start: " + log();
    }

    ~DesktopSession() {
        // Whatever the session's programs started in turn (input method daemons, Xwayland, ...),
        // found by the mark every one of them inherits.
        for (int round = 0; round < 2; ++round) {
            for (pid_t pid : marked()) ::kill(pid, round == 0 ? SIGTERM : SIGKILL);
            if (round == 0)
                for (int i = 0; i < 200 && !marked().empty(); ++i) usleep(10000);
        }
        m_buses.clear();
    }
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& problem() const { return m_problem; }
    std::string home() const { return m_dir.file("home"); }
    std::string runtime() const { return m_dir.file("run"); }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    std::string busAddress() const { return "unix:path=" + busPath("session"); }
    std::string log() const { return readFile(m_dir.file("log")); }
    // Where the buses find services to start on demand (none unless a test puts them there).
    std::string services() const { return m_dir.file("services"); }
    uid_t uid() const { return m_uid; }

    // What every program of the session has in its environment, besides the folders and buses.
    void setEnvironment(std::vector<std::string> env) { m_env = std::move(env); }

    // argv as the session's user, in the home folder, its output to the session's log.
    std::unique_ptr<Process> start(const std::vector<std::string>& argv,
                                   const std::vector<std::string>& env = {}) {
        return std::make_unique<Process>(asUser(argv, env, true));
    }
    // To completion; its output into `out` when given, else to the log.
    int run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
            std::string* out = nullptr) {
        return testsupport::run(asUser(argv, env, out == nullptr), out);
    }

    // Files the session's user writes into its home are that user's.
    void own(const std::string& path) {
        if (!m_asNobody) return;
        namespace fs = std::filesystem;
        if (lchown(path.c_str(), m_uid, static_cast<gid_t>(-1)) != 0) return;
        if (fs::is_directory(path))
            for (auto it = fs::recursive_directory_iterator(path); it != fs::recursive_directory_iterator();
                 ++it)
                if (lchown(it->path().c_str(), m_uid, static_cast<gid_t>(-1)) != 0) return;
    }

    static bool waitForFile(const std::string& path, int ms = 20000) {
        for (int i = 0; i < ms / 10; ++i) {
            if (std::filesystem::exists(path)) return true;
            usleep(10000);
        }
        return std::filesystem::exists(path);
    }

private:
    std::string busPath(const std::string& type) const { return m_dir.file("run/" + type + "_bus"); }

    std::vector<std::string> asUser(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                    bool toLog) {
        // sh enters the folder, sends the output to the log and becomes the program (the pid stays).
        std::vector<std::string> a = {
            "sh",
            "-c",
            toLog ? "cd \"$2\" || exit 126; log=$1; shift 2; exec \"$@\" >>\"$log\" 2>&1"
                  : "cd \"$2\" || exit 126; log=$1; shift 2; exec \"$@\" 2>>\"$log\"",
            "sh",
            m_dir.file("log"),
            home()};
        if (m_asNobody) a.insert(a.end(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
        a.insert(a.end(),
                 {"env", "-i", "HOME=" + home(), "XDG_RUNTIME_DIR=" + runtime(),
                  "XDG_CONFIG_HOME=" + home() + "/.config", "XDG_DATA_HOME=" + home() + "/.local/share",
                  "XDG_CACHE_HOME=" + home() + "/.cache", "PATH=/usr/bin:/bin", "LANG=C.UTF-8",
                  "DBUS_SESSION_BUS_ADDRESS=" + busAddress(),
                  "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + busPath("system"), mark()});
        a.insert(a.end(), m_env.begin(), m_env.end());
        a.insert(a.end(), env.begin(), env.end());
        a.insert(a.end(), argv.begin(), argv.end());
        return a;
    }

    std::string mark() const { return "KEYGLIDE_DESKTOP_SESSION=" + m_dir.path(); }

    // The processes of the session's user that carry this session's mark.
    std::vector<pid_t> marked() const {
        std::vector<pid_t> pids;
        DIR* proc = opendir("/proc");
        if (!proc) return pids;
        const std::string wanted = mark();
        while (dirent* e = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0 || pid == getpid()) continue;
            struct stat st {};
            const std::string dir = std::string("/proc/") + e->d_name;
            if (stat(dir.c_str(), &st) != 0 || st.st_uid != m_uid) continue;
            const std::string environ = readFile(dir + "/environ");
            for (size_t at = 0; at < environ.size();) {
                const size_t end = environ.find('\0', at);
                if (environ.compare(at, (end == std::string::npos ? environ.size() : end) - at, wanted) ==
                    0) {
                    // A zombie has no environment left; one still listed here is alive.
                    pids.push_back(pid);
                    break;
                }
                if (end == std::string::npos) break;
                at = end + 1;
            }
        }
        closedir(proc);
        return pids;
    }

    bool m_asNobody;
    uid_t m_uid = 0;
    TempDir m_dir;
    std::string m_problem;
    std::vector<std::string> m_env;
    std::vector<std::unique_ptr<Process>> m_buses;
};

} // namespace testsupport
