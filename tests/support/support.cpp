#include "support.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// A program's arguments and environment (ours with `extra` over it), made before the fork: the
// child of a threaded program may not allocate.
class Exec {
public:
    Exec(const std::vector<std::string>& argv, const std::vector<std::string>& extra) : m_argv(argv) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
            if (!replaced) m_env.push_back(entry);
        }
        m_env.insert(m_env.end(), extra.begin(), extra.end());
        for (auto& a : m_argv) m_args.push_back(a.data());
        m_args.push_back(nullptr);
        for (auto& e : m_env) m_envp.push_back(e.data());
        m_envp.push_back(nullptr);
    }
    [[noreturn]] void run() {
        execvpe(m_args[0], m_args.data(), m_envp.data());
        _exit(127);
    }

private:
    std::vector<std::string> m_argv, m_env;
    std::vector<char*> m_args, m_envp;
};

std::string readLine(int fd, int timeoutMs) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n') return line;
            line += c;
        } else if (n == 0) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return line;
}

} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/keyglide-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may have made parts read-only; give them back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str())) m_old = old;
    if (value)
        setenv(m_name.c_str(), value->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    Exec exec(argv, env);
    m_pid = fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        setpgid(0, 0);
        exec.run();
    }
}

int Process::wait(int timeoutMs) {
    if (m_pid <= 0) return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

Process::~Process() {
    if (m_pid <= 0) return;
    kill(-m_pid, SIGTERM);
    if (wait(2000) == -1 && m_pid > 0) {
        kill(-m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int run(const std::vector<std::string>& argv, std::string* out, const std::vector<std::string>& env) {
    Exec exec(argv, env);
    int pipefd[2];
    if (pipe(pipefd) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[0]);
        close(pipefd[1]);
        exec.run();
    }
    close(pipefd[1]);
    std::string collected;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) collected.append(buf, static_cast<size_t>(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = collected;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Xvfb::Xvfb(const std::string& screen) {
    int pipefd[2];
    if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    m_process.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipefd[1]), "-screen",
                                               "0", screen, "-nolisten", "tcp", "-noreset"});
    close(pipefd[1]);
    std::string number = readLine(pipefd[0], 10000);
    close(pipefd[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    m_display = ":" + number;
}

Xvfb::~Xvfb() = default;

DbusDaemon::DbusDaemon(bool system) {
    int pipefd[2];
    if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    // Not the machine's configuration: the system one's policy would refuse the mocks' names.
    writeFile(
        m_dir.file("bus.conf"),
        std::string("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig>\n  <type>") +
            (system ? "system" : "session") + "</type>\n  <listen>unix:dir=" + m_dir.path() +
            "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
    m_process.emplace(std::vector<std::string>{"dbus-daemon", "--config-file=" + m_dir.file("bus.conf"),
                                               "--nofork", "--nopidfile",
                                               "--print-address=" + std::to_string(pipefd[1])});
    close(pipefd[1]);
    m_address = readLine(pipefd[0], 10000);
    close(pipefd[0]);
    if (m_address.empty()) throw std::runtime_error("dbus-daemon did not start");
}

DbusDaemon::~DbusDaemon() = default;

int listenUnix(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    path.copy(a.sun_path, sizeof a.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string dataPath(const std::string& name) {
    return std::string(KEYGLIDE_TEST_DATA) + "/" + name;
}

std::string selfPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool haveProgram(const std::string& name) {
    return run({"sh", "-c", "command -v \"$1\" >/dev/null", "sh", name}) == 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string giveToNobody(const std::string& folder, uid_t* uid) {
    namespace fs = std::filesystem;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return "there is no user nobody";
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    bool owned = chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        owned = lchown(it->path().c_str(), nobody->pw_uid, nobody->pw_gid) == 0 && owned;
    if (!owned) return "chown failed";
    if (uid) *uid = nobody->pw_uid;
    return {};
}

} // namespace testsupport
