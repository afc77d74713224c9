#include "secure_input.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace keyglide {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

} // namespace

bool isPasswordPrompt(const std::string& applicationId) {
    std::string id = lower(applicationId);
    if (id.empty()) return false;
    // Whole names of the prompts themselves.
    static const char* const exact[] = {"gcr-prompter",
                                        "org.gnome.keyring.systemprompter",
                                        "org.gnome.keyring.prompter",
                                        "gnome-keyring-prompt",
                                        "ssh-askpass",
                                        "x11-ssh-askpass",
                                        "gnome-ssh-askpass",
                                        "ksshaskpass",
                                        "org.kde.ksshaskpass",
                                        "kdesu",
                                        "kdesu5",
                                        "org.kde.kdesu",
                                        "kdesudo",
                                        "lxqt-sudo",
                                        "lxsudo",
                                        "gksu",
                                        "gksudo",
                                        "lxqt-openssh-askpass",
                                        "ssh-askpass-fullscreen",
                                        "kwalletd5",
                                        "kwalletd6",
                                        "org.kde.kwalletd5",
                                        "org.kde.kwalletd6",
                                        "lxpolkit",
                                        "lxqt-policykit-agent",
                                        "mate-polkit",
                                        "xfce-polkit",
                                        "polkit-mate-authentication-agent-1",
                                        "org.kde.polkit-kde-authentication-agent-1",
                                        "polkit-kde-authentication-agent-1",
                                        "polkit-gnome-authentication-agent-1",
                                        "hyprpolkitagent",
                                        "lightdm-gtk-greeter",
                                        "slick-greeter",
                                        "lightdm-slick-greeter",
                                        "io.elementary.greeter",
                                        "pantheon-greeter",
                                        "sddm-greeter",
                                        "sddm-greeter-qt6",
                                        "unity-greeter",
                                        "nody-greeter",
                                        "web-greeter",
                                        "gtkgreet",
                                        "regreet",
                                        "lightdm-kde-greeter",
                                        "org.kde.kscreenlocker_greet",
                                        "kscreenlocker_greet",
                                        "xfce4-screensaver-dialog",
                                        "xsecurelock",
                                        "i3lock",
                                        "swaylock",
                                        "gtklock",
                                        "hyprlock"};
    for (const char* name : exact)
        if (id == name) return true;
    // Families: every pinentry flavour (pinentry-gtk-2, pinentry-qt, org.gnupg.pinentry-qt, …)
    // and polkit agents under other names.
    if (startsWith(id, "pinentry") || id.find(".pinentry") != std::string::npos) return true;
    if (id.find("polkit") != std::string::npos && id.find("agent") != std::string::npos) return true;
    return false;
}

bool PromptFocus::active() {
    if (!m_focus) return false;
    const auto front = m_focus->frontmost();
    if (!front) return false;
    // Asked at every key: the list is looked through again only for another application.
    if (!m_id || *m_id != front->id) {
        m_id = front->id;
        m_prompt = isPasswordPrompt(front->id);
    }
    return m_prompt;
}

bool readsPassword(int fd) {
    termios mode{};
    if (fd < 0 || !::isatty(fd) || ::tcgetattr(fd, &mode) != 0) return false;
    return (mode.c_lflag & ECHO) == 0 && (mode.c_lflag & ICANON) != 0;
}

namespace {

// The children of every thread of `pid`.
std::vector<long> childrenOf(int64_t pid) {
    std::vector<long> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return out;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + entry->d_name + "/children");
        for (long child; in >> child;) out.push_back(child);
    }
    ::closedir(dir);
    return out;
}

bool expired(const std::optional<std::chrono::steady_clock::time_point>& checked,
             std::chrono::milliseconds recheck) {
    return !checked || std::chrono::steady_clock::now() - *checked >= recheck;
}

} // namespace

bool childReadsPassword(int64_t pid) {
    if (pid <= 0) return false;
    for (long child : childrenOf(pid)) {
        // The child's own terminal, opened anew: no controlling terminal is taken, nothing is read.
        const std::string input = "/proc/" + std::to_string(child) + "/fd/0";
        const int fd = ::open(input.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        const bool password = readsPassword(fd);
        if (fd >= 0) ::close(fd);
        if (password) return true;
    }
    return false;
}

bool screenLockerRunning() {
    DIR* proc = ::opendir("/proc");
    if (!proc) return false;
    bool found = false;
    const uid_t self = ::geteuid();
    const int procFd = ::dirfd(proc);
    char path[sizeof(dirent::d_name) + 8];
    while (!found) {
        const dirent* entry = ::readdir(proc);
        if (!entry) break;
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::snprintf(path, sizeof path, "%s/comm", entry->d_name);
        const int fd = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        char name[32];
        ssize_t n = 0;
        // The comm file belongs to the process's user.
        if (::fstat(fd, &info) == 0 && info.st_uid == self) n = ::read(fd, name, sizeof name - 1);
        ::close(fd);
        if (n <= 0) continue;
        const std::string_view comm(name, static_cast<size_t>(name[n - 1] == '\n' ? n - 1 : n));
        found = comm == "swaylock" || comm == "hyprlock" || comm == "gtklock" || comm == "waylock";
    }
    ::closedir(proc);
    return found;
}

bool TerminalPasswordEcho::active() {
    if (!m_focus) return false;
    const auto front = m_focus->frontmost();
    const int64_t pid = front ? front->pid : 0;
    if (pid != m_pid || expired(m_checked, m_recheck)) {
        m_pid = pid;
        m_active = childReadsPassword(pid);
        m_checked = std::chrono::steady_clock::now();
    }
    return m_active;
}

ScreenLockerRunning::ScreenLockerRunning(std::chrono::milliseconds recheck)
    : m_active(screenLockerRunning()) {
    m_timer.setInterval(recheck);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_active = screenLockerRunning(); });
    m_timer.start();
}

bool LayeredSecureInput::active() {
    return std::any_of(m_layers.begin(), m_layers.end(), [](const auto& layer) { return layer->active(); });
}

} // namespace keyglide
