// The program on a headless sway without Xwayland, started once for this test program in a session
// of its own, with swaybar as the tray: Qt chooses its Wayland platform by itself, the window and
// the popover are native Wayland surfaces, and recorded keys count into the focused foot's row.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "desktop_program.h"
#include "desktop_session.h"
#include "headless_sway.h"
#include "qt_support.h"
#include "rows.h"
#include "support.h"

using testsupport::DesktopProgram;
using testsupport::DesktopSession;
using testsupport::waitFor;

namespace {

namespace fs = std::filesystem;

struct Sway {
    DesktopSession session;
    std::unique_ptr<testsupport::Process> sway;
    std::string problem, socket, display;

    Sway() {
        if ((problem = session.problem()).empty()) start();
    }

    void start() {
        for (const char* program : {"sway", "swaybar", "foot"})
            if (!testsupport::haveProgram(program)) {
                problem = std::string(program) + " is not installed (scripts/deps installs it)";
                return;
            }
        testsupport::writeFile(session.file("config"), "output HEADLESS-1 resolution 1024x768\n"
                                                       "xwayland disable\n"
                                                       "bar {\n    tray_output *\n}\n");
        session.own(session.file("config"));
        sway = session.start({"sway", "-c", session.file("config")},
                             {"WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"});
        // Up once its sockets are there and swaybar watches for tray items.
        if (!waitFor(
                [&] {
                    return testsupport::findIn(session.runtime(), "sway-ipc.") &&
                           testsupport::findIn(session.runtime(), "wayland-") &&
                           bus()
                               .interface()
                               ->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"))
                               .value();
                },
                30000)) {
            problem = "sway did not start: " + session.log();
            return;
        }
        socket = *testsupport::findIn(session.runtime(), "sway-ipc.");
        display = fs::path(*testsupport::findIn(session.runtime(), "wayland-")).filename().string();
        session.setEnvironment({"WAYLAND_DISPLAY=" + display, "SWAYSOCK=" + socket});
    }

    QDBusConnection bus() {
        return QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()),
                                             QStringLiteral("sway"));
    }

    std::string describe(pid_t pid) {
        QJsonArray all;
        for (const QJsonObject& w : windowsOf(pid)) all.append(w);
        return QJsonDocument(all).toJson().toStdString();
    }

    // The windows of process `pid`: {"shell", "app_id", "floating", "visible"} each.
    std::vector<QJsonObject> windowsOf(pid_t pid) {
        std::string out;
        if (session.run({"swaymsg", "-r", "-t", "get_tree"}, {}, &out) != 0) return {};
        std::vector<QJsonObject> found;
        std::function<void(const QJsonObject&, bool)> walk = [&](const QJsonObject& node, bool floating) {
            if (node.value(QStringLiteral("pid")).toInt() == pid) {
                QJsonObject w = node;
                w.insert(QStringLiteral("floating"), floating);
                found.push_back(w);
            }
            for (const QJsonValue& child : node.value(QStringLiteral("nodes")).toArray())
                walk(child.toObject(), floating);
            for (const QJsonValue& child : node.value(QStringLiteral("floating_nodes")).toArray())
                walk(child.toObject(), true);
        };
        walk(QJsonDocument::fromJson(QByteArray::fromStdString(out)).object(), false);
        return found;
    }
};

Sway* sway = nullptr;

class SwaySession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::application();
        sway = new Sway;
    }
    static void TearDownTestSuite() {
        QDBusConnection::disconnectFromBus(QStringLiteral("sway"));
        delete sway;
        sway = nullptr;
    }
    void SetUp() override {
        // No silent pass: a sway that cannot run here fails every test, saying why.
        ASSERT_TRUE(sway->problem.empty()) << sway->problem;
    }
};

TEST_F(SwaySession, TheWindowAndThePopoverAreNativeWaylandSurfaces) {
    DesktopProgram program(sway->session);
    ASSERT_TRUE(waitFor([&] { return program.present(); }, 60000)) << sway->session.log();
    const pid_t pid = program.pid();
    ASSERT_TRUE(waitFor([&] { return !sway->windowsOf(pid).empty(); }, 30000)) << sway->session.log();
    {
        const QJsonObject window = sway->windowsOf(pid).front();
        EXPECT_EQ(window.value(QStringLiteral("shell")).toString().toStdString(), "xdg_shell");
        EXPECT_EQ(window.value(QStringLiteral("app_id")).toString().toStdString(), "app.keyglide.Keyglide");
        EXPECT_FALSE(window.value(QStringLiteral("floating")).toBool());
    }

    // A click on the tray item (swaybar calls Activate) opens the popover, a floating window of its own.
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("RegisteredStatusNotifierItems");
    QStringList items;
    ASSERT_TRUE(waitFor([&] {
        QDBusReply<QDBusVariant> reply = sway->bus().call(get);
        items = reply.isValid() ? reply.value().variant().toStringList() : QStringList();
        return items.size() == 1;
    })) << "tray items: "
        << items.join(QLatin1Char(' ')).toStdString();
    const QString item = items.front();
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    QDBusMessage activate = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash),
                                                           QStringLiteral("org.kde.StatusNotifierItem"),
                                                           QStringLiteral("Activate"));
    activate << 1000 << 10;
    ASSERT_EQ(sway->bus().call(activate).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonObject& w : sway->windowsOf(pid))
            if (w.value(QStringLiteral("floating")).toBool() && w.value(QStringLiteral("visible")).toBool())
                return true;
        return false;
    })) << sway->describe(pid);
    for (const QJsonObject& w : sway->windowsOf(pid))
        EXPECT_EQ(w.value(QStringLiteral("shell")).toString().toStdString(), "xdg_shell");
    EXPECT_EQ(program.quit(), 0);
}

TEST_F(SwaySession, TypedKeysCountIntoTheFocusedTerminal) {
    DesktopProgram program(sway->session);
    ASSERT_TRUE(waitFor([&] { return program.present(); }, 60000)) << sway->session.log();
    ASSERT_TRUE(waitFor([&] { return !sway->windowsOf(program.pid()).empty(); }, 30000));
    auto terminal = sway->session.start({"foot", "--app-id=foot", "sleep", "600"});
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonObject& w : sway->windowsOf(terminal->pid()))
            if (w.value(QStringLiteral("focused")).toBool()) return true;
        return false;
    })) << sway->session.log();
    ASSERT_TRUE(waitFor([&] { return program.status() == "idle"; })) << program.status();
    ASSERT_TRUE(program.type("hello world "));
    ASSERT_TRUE(waitFor([&] { return program.words() == 2; })) << program.words();
    EXPECT_EQ(program.quit(), 0);
    EXPECT_EQ(testsupport::keysOf(program.rows(), "foot"), 12);
}

} // namespace
