// Every way to quit the built program, as a user takes it: SIGTERM (a logout), Ctrl+Q in the
// window, the tray menu's Quit and the popover's power button; with the main window open and
// closed, without a tray, with an XEmbed tray (trayer on the test's X server) and with a
// StatusNotifier panel on its bus. Each quits at the first try with status 0, and the word still
// being typed is in the history file.

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusReply>

#include "program_fixture.h"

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

// A panel's StatusNotifierWatcher with a host, on the program's bus: Qt registers its item there.
class Watcher : public QObject {
    Q_OBJECT
public:
    QStringList items;
};

class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    explicit WatcherAdaptor(Watcher* watcher) : QDBusAbstractAdaptor(watcher), m_watcher(watcher) {}
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return m_watcher->items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        m_watcher->items << (service.startsWith(QLatin1Char('/')) ? message.service() : service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    Watcher* m_watcher;
};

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
            new WatcherAdaptor(&m_watcher);
            QDBusConnection session = connection();
            ASSERT_TRUE(session.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher));
            ASSERT_TRUE(session.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        }
    }

    bool trayShown(Tray tray) {
        if (tray == Tray::xembed) return shown(false) != 0;
        return !m_watcher.items.isEmpty();
    }

    bool xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        return testsupport::run(arguments, nullptr, {"DISPLAY=" + xvfb.display()}) == 0;
    }

    void clickAt(int x, int y, int button) {
        ASSERT_TRUE(xdotool(
            {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", std::to_string(button)}));
    }

    void clickTrayIcon(int button) {
        const Geometry icon = geometry(shown(false));
        ASSERT_GT(icon.width, 0) << "the icon is in the tray";
        clickAt(icon.x + icon.width / 2, icon.y + icon.height / 2, button);
    }

    QDBusMessage callItem(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(m_watcher.items.value(0), path, interface, method);
        call.setArguments(arguments);
        return connection().call(call, QDBus::Block, 5000);
    }

    // Clicks the item's menu entry with that label, as the panel does when the user picks it.
    bool clickSniMenu(const QString& label) {
        QDBusMessage menu = callItem(QStringLiteral("/StatusNotifierItem"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                     {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        const QString menuPath =
            menu.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        if (menuPath.isEmpty()) return false;
        QList<int> ids;
        for (int id = 0; id < 64; ++id) ids << id;
        QDBusMessage reply =
            callItem(menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetGroupProperties"),
                     {QVariant::fromValue(ids), QStringList{QStringLiteral("label")}});
        if (reply.type() != QDBusMessage::ReplyMessage) return false;
        const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
        int found = -1;
        arg.beginArray();
        while (!arg.atEnd()) {
            int id;
            QVariantMap properties;
            arg.beginStructure();
            arg >> id >> properties;
            arg.endStructure();
            if (properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('&')) == label)
                found = id;
        }
        arg.endArray();
        if (found < 0) return false;
        return callItem(menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
                        {found, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                   .type() == QDBusMessage::ReplyMessage;
    }

    // The centre of a shown control of the program's windows, by its accessible name.
    std::optional<std::pair<int, int>> locate(const QString& name) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("app.keyglide.Keyglide"), QStringLiteral("/app/keyglide/Testing"),
            QStringLiteral("app.keyglide.Testing1"), QStringLiteral("Locate"));
        call << name;
        QDBusReply<QList<int>> reply = connection().call(call, QDBus::Block, 5000);
        if (!reply.isValid() || reply.value().size() != 2) return std::nullopt;
        return std::make_pair(reply.value()[0], reply.value()[1]);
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
                ASSERT_TRUE(clickSniMenu(QStringLiteral("Quit")));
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
                const QDBusMessage reply = callItem(QStringLiteral("/StatusNotifierItem"),
                                                    QStringLiteral("org.kde.StatusNotifierItem"),
                                                    QStringLiteral("Activate"), {640, 12});
                ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
            } else {
                clickTrayIcon(1);
            }
            std::optional<std::pair<int, int>> power;
            ASSERT_TRUE(waitFor([&] { return (power = locate(QStringLiteral("Quit"))).has_value(); }))
                << "the popover opens with its power button";
            clickAt(power->first, power->second, 1);
            break;
        }
    }

    std::unique_ptr<testsupport::Process> m_program;

private:
    xcb_connection_t* m_x = nullptr;
    std::unique_ptr<testsupport::Process> m_trayer;
    Watcher m_watcher;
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

#include "quit_test.moc"
