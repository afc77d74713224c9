#pragma once

// The built program as a desktop session's user runs it: a native Wayland client of the session's
// compositor, its keys from the recorded keyboard (tests/data/evdev) under umockdev, which the test
// types on. Read through its session-bus object and, once it has quit, its hour rows.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "desktop_session.h"
#include "history/history.h"
#include "platform/settings.h"
#include "qt_support.h"
#include "rows.h"
#include "support.h"

namespace testsupport {

class DesktopProgram {
public:
    // How it is started: `firstRun`, as a person starts it the first time, in the session's own
    // folders (~/.config, ~/.local/share) and not set up yet; else set up in an earlier run, with
    // the applications' breakdown on, and config and data folders of its own in the session's home.
    enum class Run { setUp, firstRun };

    // `env`: the desktop's own (WAYLAND_DISPLAY, XDG_CURRENT_DESKTOP, ...).
    DesktopProgram(DesktopSession& session, const std::vector<std::string>& env = {}, Run run = Run::setUp)
        : m_session(session), m_control(session.home() + "/keyboard-" + std::to_string(++s_count)) {
        m_env = {"XDG_SESSION_TYPE=wayland", "QT_QPA_PLATFORM=wayland",
                 // umockdev's preload comes before the sanitizer runtime.
                 "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
        if (run == Run::firstRun) {
            m_data = session.home() + "/.local/share";
        } else {
            const std::string folder = session.home() + "/program-" + std::to_string(s_count);
            std::filesystem::create_directories(folder + "/config/Keyglide");
            std::filesystem::create_directories(folder + "/data");
            {
                keyglide::Settings settings(
                    QString::fromStdString(folder + "/config/Keyglide/Keyglide.conf"));
                settings.setValue(keyglide::settings_keys::started, true);
                settings.setValue(keyglide::settings_keys::apps, true);
            }
            session.own(folder);
            m_data = folder + "/data";
            m_env.insert(m_env.end(), {"XDG_CONFIG_HOME=" + folder + "/config", "XDG_DATA_HOME=" + m_data});
        }
        m_env.insert(m_env.end(), env.begin(), env.end());
        m_process =
            session.start({"/usr/bin/python3", KEYGLIDE_SOURCE_DIR "/tests/support/recorded_keyboard.py",
                           KEYGLIDE_SOURCE_DIR "/tests/data/evdev", m_control, "--", KEYGLIDE_BINARY},
                          m_env);
    }

    ~DesktopProgram() { QDBusConnection::disconnectFromBus(QStringLiteral("desktop-program")); }

    // The program's own pid (the process started is the keyboard's helper, its parent).
    pid_t pid() {
        waitFor([&] { return !readFile(m_control + ".pid").empty(); });
        const std::string text = readFile(m_control + ".pid");
        return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
    }
    const std::vector<std::string>& environment() const { return m_env; }

    QDBusConnection bus() {
        return QDBusConnection::connectToBus(QString::fromStdString(m_session.busAddress()),
                                             QStringLiteral("desktop-program"));
    }
    QVariant property(const char* name) {
        QDBusInterface object(QStringLiteral("app.keyglide.Keyglide"),
                              QStringLiteral("/app/keyglide/Keyglide"),
                              QStringLiteral("app.keyglide.Keyglide1"), bus());
        return object.isValid() ? object.property(name) : QVariant();
    }
    std::string status() { return property("Status").toString().toStdString(); }
    qlonglong words() { return property("TodayWords").toLongLong(); }

    // What `keyglide status` prints in the session.
    std::string statusLine() {
        std::string out;
        if (m_session.run({KEYGLIDE_BINARY, "status"}, m_env, &out) != 0) return {};
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }

    // Types `text` on the recorded keyboard; true once the last key has been played.
    bool type(const std::string& text) {
        int fd = -1;
        waitFor([&] {
            fd = ::open(m_control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd >= 0;
        });
        if (fd < 0) return false;
        const std::string line = text + "\n";
        const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        const std::string done = std::to_string(++m_typed);
        return written && waitFor([&] { return readFile(m_control + ".done") == done; }, 30000);
    }

    // SIGTERM, as at logout; the exit status.
    int quit() {
        ::kill(m_process->pid(), SIGTERM);
        return m_process->wait(30000);
    }
    // kill -9 of the program itself; the exit status.
    int kill() {
        ::kill(pid(), SIGKILL);
        return m_process->wait(30000);
    }
    // Whether its name is on the bus.
    bool present() {
        return bus().interface()->isServiceRegistered(QStringLiteral("app.keyglide.Keyglide")).value();
    }

    // The hour rows the program stored, read from a copy of its folder (the history opens only a
    // folder of the reader's own).
    glide::Rows rows() {
        TempDir copy;
        std::filesystem::copy(m_data + "/Keyglide", copy.file("Keyglide"));
        std::filesystem::permissions(copy.file("Keyglide"), std::filesystem::perms::owner_all);
        keyglide::history::History store;
        return store.load(std::filesystem::path(copy.file("Keyglide")));
    }

private:
    static inline int s_count = 0;
    DesktopSession& m_session;
    std::string m_control, m_data;
    std::vector<std::string> m_env;
    std::unique_ptr<Process> m_process;
    int m_typed = 0;
};

} // namespace testsupport
