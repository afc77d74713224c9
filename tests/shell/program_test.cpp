// The built program, end to end, under a private X server, session bus and home: it counts what
// xdotool types, SIGTERM saves the word still being typed, a restart shows the saved day, and a
// second launch hands over to the running one.

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include "history.h"
#include "platform/settings.h"
#include "qt_support.h"
#include "support.h"
#include "x11_test_util.h"

using testsupport::waitFor;

namespace {

class Program : public ::testing::Test {
protected:
    Program() {
        testsupport::application();
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        // Setup was finished in an earlier run.
        keyglide::Settings settings(QString::fromStdString(config.file("Keyglide/Keyglide.conf")));
        settings.setValue(QStringLiteral("started"), true);
        editor = desktop.window("gedit", "Gedit");
        desktop.activate(editor);
        desktop.sync();
    }

    ~Program() override { QDBusConnection::disconnectFromBus(QStringLiteral("program")); }

    std::vector<std::string> environment() const {
        return {"DISPLAY=" + xvfb.display(),    "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
                "XDG_SESSION_TYPE=x11",         "XDG_CONFIG_HOME=" + config.path(),
                "XDG_DATA_HOME=" + data.path(), "XDG_RUNTIME_DIR=" + runtime.path(),
                "QT_QPA_PLATFORM=xcb",          "KEYGLIDE_ALLOW_SYNTHETIC=1"};
    }

    std::unique_ptr<testsupport::Process> launch() {
        return std::make_unique<testsupport::Process>(std::vector<std::string>{KEYGLIDE_BINARY},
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
        ASSERT_EQ(testsupport::run({"xdotool", "type", "--delay", "20", text}, nullptr,
                                   {"DISPLAY=" + xvfb.display()}),
                  0);
    }

    // The main window's X id while it is on the screen.
    std::string visibleWindow() {
        std::string out;
        testsupport::run({"xdotool", "search", "--onlyvisible", "--name", "^Keyglide$"}, &out,
                         {"DISPLAY=" + xvfb.display()});
        return out.substr(0, out.find('\n'));
    }

    // What a window manager sends when the user closes a window.
    void closeWindow(const std::string& id) {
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
        xcb_flush(c);
        xcb_disconnect(c);
    }

    int64_t storedWords() {
        history::History store;
        int64_t words = 0;
        for (const auto& [key, stats] : store.load(std::filesystem::path(data.file("Keyglide"))))
            words += stats.words;
        return words;
    }

    testsupport::Xvfb xvfb;
    testsupport::DbusDaemon bus;
    testsupport::TempDir config, data, runtime;
    testsupport::X11Client desktop{xvfb.display()};
    xcb_window_t editor = 0;
};

TEST_F(Program, CountsTypingSavesOnSigtermAndHandsOverToTheRunningInstance) {
    auto first = launch();
    ASSERT_TRUE(waitFor([&] { return status() == "idle" || status() == "tracking"; }, 20000))
        << status().toStdString();
    ASSERT_TRUE(waitFor([&] { return !visibleWindow().empty(); })) << "the window opens at launch";

    // The program's window took the focus at launch; the editor gets it back, as a user would click.
    desktop.activate(editor);
    desktop.sync();
    type("hello world ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 2; }, 15000))
        << property("TodayWords").value_or(-1);
    const qlonglong active = property("TodayActiveMs").value_or(0);
    type("pending");
    // Its letters have arrived once the active time grows.
    ASSERT_TRUE(waitFor([&] { return property("TodayActiveMs").value_or(0) > active; }));

    ::kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait(15000), 0);
    EXPECT_EQ(storedWords(), 3) << "the word being typed counts at quit";

    auto again = launch();
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 3; }, 20000))
        << "the day comes back from the database";
    std::string window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow()).empty(); }));
    closeWindow(window);
    ASSERT_TRUE(waitFor([&] { return visibleWindow().empty(); })) << "closing hides the window";
    EXPECT_TRUE(property("TodayWords").has_value()) << "and the program goes on";

    auto second = launch();
    EXPECT_EQ(second->wait(15000), 0) << "a second launch ends at once";
    EXPECT_TRUE(waitFor([&] { return !visibleWindow().empty(); })) << "after showing the first one's window";
    ::kill(again->pid(), SIGTERM);
    EXPECT_EQ(again->wait(15000), 0);
}

} // namespace
