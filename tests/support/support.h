#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace testsupport {

// A fresh folder under $TMPDIR, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets (or, with nullopt, unsets) one environment variable and restores it on destruction.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    // A null value unsets it, as from a table of cases.
    ScopedEnv(std::string name, const char* value)
        : ScopedEnv(std::move(name), value ? std::optional<std::string>(value) : std::nullopt) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A child process that is terminated (SIGTERM, then SIGKILL) and reaped on destruction.
class Process {
public:
    // Starts argv[0] from PATH. Extra environment entries are "NAME=value".
    explicit Process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    pid_t pid() const { return m_pid; }
    // Waits for the process to exit by itself; returns its exit status, or -1 on timeout.
    int wait(int timeoutMs);

private:
    pid_t m_pid = -1;
};

// Runs a command to completion and returns its exit status; stdout is captured into `out` when given.
int run(const std::vector<std::string>& argv, std::string* out = nullptr,
        const std::vector<std::string>& env = {});

// A private Xvfb server on a free display number, with one screen of `screen` (WxHxDepth).
class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "1280x800x24");
    ~Xvfb();
    const std::string& display() const { return m_display; } // ":N"

private:
    std::optional<Process> m_process;
    std::string m_display;
};

// A private dbus-daemon of the given type (`system` for logind mocks) with its socket in a folder
// of its own. Its policy lets anyone own any name, and it activates none of the machine's services.
class DbusDaemon {
public:
    explicit DbusDaemon(bool system = false);
    ~DbusDaemon();
    const std::string& address() const { return m_address; }

private:
    TempDir m_dir;
    std::optional<Process> m_process;
    std::string m_address;
};

// A listening Unix stream socket at `path`, as a fake server's; -1 when it cannot be made.
int listenUnix(const std::string& path);

std::string dataPath(const std::string& name); // a file under tests/data
std::string selfPath();                        // this test program's executable
bool haveProgram(const std::string& name);     // on PATH
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);

// Gives the folder and everything in it to the user nobody, and lets others through it, for a
// server the tests run as nobody when they run as root; the error, or empty once it is done.
std::string giveToNobody(const std::string& folder, uid_t* uid = nullptr);

} // namespace testsupport
