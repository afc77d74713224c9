#pragma once

// The built program under a private X server, session bus and home, and ways to read it through
// its session-bus object and to act on its windows as a user would.

#include <QDBusConnection>
#include <QDBusInterface>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

#include "history/history.h"
#include "platform/settings.h"
#include "qt_support.h"
#include "support.h"
#include "x11_test_util.h"

namespace testsupport {

class Program : public ::testing::Test {
protected:
    Program() {
        application();
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        // Setup was finished in an earlier run.
        settings().setValue(keyglide::settings_keys::started, true);
        editor = desktop.window("gedit", "Gedit");
        desktop.activate(editor);
        desktop.sync();
    }

    ~Program() override { QDBusConnection::disconnectFromBus(QStringLiteral("program")); }

    // The program's settings file, as the program reads it at start.
    keyglide::Settings& settings() {
        if (!m_settings)
            m_settings = std::make_unique<keyglide::Settings>(
                QString::fromStdString(config.file("Keyglide/Keyglide.conf")));
        return *m_settings;
    }

    std::vector<std::string> environment() const {
        return {"DISPLAY=" + xvfb.display(),    "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
                "XDG_SESSION_TYPE=x11",         "XDG_CONFIG_HOME=" + config.path(),
                "XDG_DATA_HOME=" + data.path(), "XDG_RUNTIME_DIR=" + runtime.path(),
                "QT_QPA_PLATFORM=xcb"};
    }

    std::unique_ptr<Process> launch() {
        // xdotool's typing is synthetic: the launch switch lets it count.
        return std::make_unique<Process>(std::vector<std::string>{KEYGLIDE_BINARY, "-allowSynthetic"},
                                         environment());
    }

    QDBusConnection connection() {
        return QDBusConnection::connectToBus(QString::fromStdString(bus.address()),
                                             QStringLiteral("program"));
    }

    std::optional<qlonglong> property(const char* name) {
        QDBusInterface object(QStringLiteral("app.keyglide.Keyglide"),
                              QStringLiteral("/app/keyglide/Keyglide"),
                              QStringLiteral("app.keyglide.Keyglide1"), connection());
        if (!object.isValid()) return std::nullopt;
        QVariant value = object.property(name);
        if (!value.isValid()) return std::nullopt;
        return value.toLongLong();
    }

    QString status() {
        QDBusInterface object(QStringLiteral("app.keyglide.Keyglide"),
                              QStringLiteral("/app/keyglide/Keyglide"),
                              QStringLiteral("app.keyglide.Keyglide1"), connection());
        return object.isValid() ? object.property("Status").toString() : QString();
    }

    void type(const std::string& text) {
        ASSERT_EQ(run({"xdotool", "type", "--delay", "20", text}, nullptr, {"DISPLAY=" + xvfb.display()}), 0);
    }

    // The X ids of the windows named "Keyglide" that are on the screen.
    std::vector<std::string> visibleWindows() {
        std::string out;
        run({"xdotool", "search", "--onlyvisible", "--name", "^Keyglide$"}, &out,
            {"DISPLAY=" + xvfb.display()});
        std::vector<std::string> ids;
        for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            if (end > at) ids.push_back(out.substr(at, end - at));
        return ids;
    }
    bool windowShown() { return !visibleWindows().empty(); }

    // Closes them as a window manager does when the user closes a window; true once none is left.
    bool closeWindows() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            for (const std::string& id : visibleWindows()) sendDelete(id);
            if (waitFor([&] { return !windowShown(); }, 2000)) return true;
        }
        return false;
    }

    void sendDelete(const std::string& id) {
        xcb_connection_t* c = xcb_connect(xvfb.display().c_str(), nullptr);
        auto atom = [c](const char* name) {
            xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
            xcb_atom_t a = r ? r->atom : 0;
            free(r);
            return a;
        };
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = static_cast<xcb_window_t>(std::stoul(id));
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        // A round trip before going: a client that disconnects at once may lose the request it
        // has just sent (the server drops it with the connection), and the window never hears
        // of it. A window manager stays connected.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    int64_t storedWords() {
        keyglide::history::History store;
        int64_t words = 0;
        for (const auto& [key, stats] : store.load(std::filesystem::path(data.file("Keyglide"))))
            words += stats.words;
        return words;
    }

    Xvfb xvfb;
    DbusDaemon bus;
    TempDir config, data, runtime;
    X11Client desktop{xvfb.display()};
    xcb_window_t editor = 0;

private:
    std::unique_ptr<keyglide::Settings> m_settings;
};

} // namespace testsupport
