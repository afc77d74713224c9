// Every way to quit the built program, as a user takes it: SIGTERM (a logout), Ctrl+Q in the
// window, the tray menu's Quit and the popover's power button; with the main window open and
// closed, without a tray, with an XEmbed tray (trayer on the test's X server) and with a
// StatusNotifier panel on its bus. Each quits at the first try with status 0, and the word still
// being typed is in the history file.

#include <QDBusMessage>

#include "program_fixture.h"
#include "status_notifier_panel.h"

using testsupport::Program;
using testsupport::waitFor;

namespace {

enum class Tray { none, xembed, sni };
enum class Path { sigterm, ctrlQ, trayMenu, powerButton };

struct Row {
    const char* name;
    Path path;
    Tray tray;
    bool windowOpen;
};

const Row rows[] = {
    {"SigtermWindowOpenNoTray", Path::sigterm, Tray::none, true},
    {"SigtermWindowClosedNoTray", Path::sigterm, Tray::none, false},
    {"SigtermWindowOpenXEmbed", Path::sigterm, Tray::xembed, true},
    {"SigtermWindowClosedXEmbed", Path::sigterm, Tray::xembed, false},
    {"SigtermWindowOpenSni", Path::sigterm, Tray::sni, true},
    {"SigtermWindowClosedSni", Path::sigterm, Tray::sni, false},
    {"CtrlQNoTray", Path::ctrlQ, Tray::none, true},
    {"CtrlQXEmbed", Path::ctrlQ, Tray::xembed, true},
    {"CtrlQSni", Path::ctrlQ, Tray::sni, true},
    {"TrayMenuWindowOpenXEmbed", Path::trayMenu, Tray::xembed, true},
    {"TrayMenuWindowClosedXEmbed", Path::trayMenu, Tray::xembed, false},
    {"TrayMenuWindowOpenSni", Path::trayMenu, Tray::sni, true},
    {"TrayMenuWindowClosedSni", Path::trayMenu, Tray::sni, false},
    {"PowerButtonWindowOpenXEmbed", Path::powerButton, Tray::xembed, true},
    {"PowerButtonWindowClosedXEmbed", Path::powerButton, Tray::xembed, false},
    {"PowerButtonWindowOpenSni", Path::powerButton, Tray::sni, true},
    {"PowerButtonWindowClosedSni", Path::powerButton, Tray::sni, false},
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class QuitPaths : public Program, public ::testing::WithParamInterface<Row> {
protected:
    QuitPaths() {
        settings().setValue(keyglide::settings_keys::language, QStringLiteral("en"));
        m_x = xcb_connect(xvfb.display().c_str(), nullptr);
    }
    ~QuitPaths() override { xcb_disconnect(m_x); }

    // Where the window is on the screen, from the root's corner.
    Geometry geometry(xcb_window_t window) {
        Geometry g;
        xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(m_x, xcb_get_geometry(m_x, window), nullptr);
        if (!size) return g;
        g.width = size->width, g.height = size->height;
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            m_x, xcb_translate_coordinates(m_x, window, size->root, 0, 0), nullptr);
        if (at) g.x = at->dst_x, g.y = at->dst_y;
        free(at);
        free(size);
        return g;
    }

    // Windows shown on the screen: all of them, or the program's own (its class).
    std::vector<xcb_window_t> shownWindows(bool ours) {
        std::string out;
        testsupport::run(
            {"xdotool", "search", "--onlyvisible", ours ? "--classname" : "--name", ours ? "keyglide" : ".*"},
            &out, {"DISPLAY=" + xvfb.display()});
        std::vector<xcb_window_t> ids;
        for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            if (end > at) ids.push_back(static_cast<xcb_window_t>(std::stoul(out.substr(at, end - at))));
        return ids;
    }

    // The program's shown window of that kind: the main window is large, the tray's icon small.
    xcb_window_t shown(bool large) {
        for (xcb_window_t window : shownWindows(true)) {
            const Geometry g = geometry(window);
            if (large ? g.width >= 800 : g.width <= 64) return window;
        }
        return 0;
    }
    xcb_window_t mainWindow() { return shown(true); }

    bool trayOwned() {
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, 0, 19, "_NET_SYSTEM_TRAY_S0"), nullptr);
        if (!atom) return false;
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, atom->atom), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        free(owner);
        free(atom);
        return owned;
    }

    void startTray(Tray tray) {
        if (tray == Tray::xembed) {
            ASSERT_TRUE(testsupport::haveProgram("trayer")) << "scripts/deps installs it";
            m_trayer = std::make_unique<testsupport::Process>(
                std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                         "request", "--height", "24"},
                std::vector<std::string>{"DISPLAY=" + xvfb.display()});
            ASSERT_TRUE(waitFor([&] { return trayOwned(); })) << "trayer holds the tray selection";
        } else if (tray == Tray::sni) {
            // The panel's watcher with a host, on the program's bus: Qt registers its item there.
            ASSERT_TRUE(m_panel.listen(connection()));
        }
    }

    bool trayShown(Tray tray) {
        if (tray == Tray::xembed) return shown(false) != 0;
        return !m_panel.items().isEmpty();
    }

    void clickTrayIcon(int button) {
        const Geometry icon = geometry(shown(false));
        ASSERT_GT(icon.width, 0) << "the icon is in the tray";
        ASSERT_TRUE(clickAt(icon.x + icon.width / 2, icon.y + icon.height / 2, button));
    }

    // Closes the main window as a window manager does when the user closes it.
    bool closeMainWindow() {
        const xcb_window_t window = mainWindow();
        if (!window) return false;
        sendDelete(std::to_string(window));
        return waitFor([&] { return mainWindow() == 0; }, 5000);
    }

    void quitBy(Path path, Tray tray) {
        switch (path) {
        case Path::sigterm:
            ::kill(m_program->pid(), SIGTERM);
            break;
        case Path::ctrlQ: {
            const xcb_window_t window = mainWindow();
            ASSERT_NE(window, 0u);
            // The user clicks into the window (there is no window manager to give it the focus),
            // then presses the keys.
            ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(window)}));
            ASSERT_TRUE(xdotool({"key", "ctrl+q"}));
            break;
        }
        case Path::trayMenu:
            if (tray == Tray::sni) {
                ASSERT_TRUE(m_panel.clickMenu(QStringLiteral("Quit")));
            } else {
                // The menu opens under the pointer with the keyboard in it; Quit is its last entry.
                const size_t before = shownWindows(false).size();
                clickTrayIcon(3);
                ASSERT_TRUE(waitFor([&] { return shownWindows(false).size() > before; })) << "the menu opens";
                ASSERT_TRUE(xdotool({"key", "Up", "Return"}));
            }
            break;
        case Path::powerButton:
            if (tray == Tray::sni) {
                const QDBusMessage reply = m_panel.callItem(QStringLiteral("/StatusNotifierItem"),
                                                            QStringLiteral("org.kde.StatusNotifierItem"),
                                                            QStringLiteral("Activate"), {640, 12});
                ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
            } else {
                clickTrayIcon(1);
            }
            QList<int> power;
            ASSERT_TRUE(waitFor([&] { return (power = locate(QStringLiteral("Quit"))).size() == 2; }))
                << "the popover opens with its power button";
            ASSERT_TRUE(clickAt(power[0], power[1]));
            break;
        }
    }

    std::unique_ptr<testsupport::Process> m_program;

private:
    xcb_connection_t* m_x = nullptr;
    std::unique_ptr<testsupport::Process> m_trayer;
    testsupport::StatusNotifierPanel m_panel;
};

TEST_P(QuitPaths, QuitsAtTheFirstTryAndSavesThePendingWord) {
    const Row& row = GetParam();
    startTray(row.tray);
    if (HasFatalFailure()) return;
    m_program = launch();
    // Before anything asks the program: this process answers the panel's side of the tray, and
    // cannot while it waits for an answer itself.
    if (row.tray != Tray::none) {
        ASSERT_TRUE(waitFor([&] { return trayShown(row.tray); }, 20000)) << "the tray has the item";
    }
    ASSERT_TRUE(waitFor([&] { return status() == "idle" || status() == "tracking"; }, 20000))
        << status().toStdString();
    ASSERT_TRUE(waitFor([&] { return mainWindow() != 0; })) << "the window opens at launch";
    if (!row.windowOpen) {
        ASSERT_TRUE(closeMainWindow()) << "closing hides the window";
    }

    desktop.activate(editor);
    desktop.sync();
    type("one two ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 2; }, 15000))
        << property("TodayWords").value_or(-1);
    const qlonglong active = property("TodayActiveMs").value_or(0);
    type("three");
    ASSERT_TRUE(waitFor([&] { return property("TodayActiveMs").value_or(0) > active; }));

    quitBy(row.path, row.tray);
    if (HasFatalFailure()) return;
    EXPECT_EQ(m_program->wait(15000), 0) << "it quits at the first try";
    EXPECT_EQ(storedWords(), 3) << "the word being typed is saved";
}

INSTANTIATE_TEST_SUITE_P(Program, QuitPaths, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& row) { return row.param.name; });

} // namespace
