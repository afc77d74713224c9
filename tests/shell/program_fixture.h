#pragma once

// The built program under a private X server, session bus and home, and ways to read it through
// its session-bus object and to act on its windows as a user would.

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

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

    // The program's object for tests, which tells where its controls are and what they show.
    QDBusInterface probe() {
        return QDBusInterface(QStringLiteral("app.keyglide.Keyglide"),
                              QStringLiteral("/app/keyglide/Testing"),
                              QStringLiteral("app.keyglide.Testing1"), connection());
    }
    // Where the centre of the shown control of that accessible name is on the screen (x, y); empty
    // when the program's windows have none.
    QList<int> locate(const QString& name) {
        QDBusReply<QList<int>> reply = probe().call(QStringLiteral("Locate"), name);
        return reply.isValid() ? reply.value() : QList<int>();
    }
    // The text of the program's widget of that object name.
    QString text(const char* objectName) {
        QDBusReply<QString> reply = probe().call(QStringLiteral("Text"), QString::fromLatin1(objectName));
        return reply.isValid() ? reply.value() : QString();
    }

    // xdotool on the test's X server; true where it succeeds.
    bool xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return run(arguments, nullptr, {"DISPLAY=" + xvfb.display()}) == 0;
    }
    bool clickAt(int x, int y, int button = 1) {
        return xdotool(
            {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
    }
    // Clicks the control with the pointer, as a user would, once it is shown.
    bool click(const QString& name) {
        QList<int> at;
        if (!waitFor([&] { return (at = locate(name)).size() == 2; })) return false;
        return clickAt(at[0], at[1]);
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
