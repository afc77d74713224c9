// The GNOME Shell extension as shipped and as installed: its metadata, that every script parses
// (node) in the module system its form is for, the form chosen for each Shell version, and the
// state the Shell reports for it (python-dbusmock standing in for the Shell's extension service).
// No real GNOME Shell loads it here.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "dbus_mock.h"
#include "platform/dbus/gnome_extension.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

const std::string shipped = KEYGLIDE_RESOURCES "/gnome-shell/keyglide@keyglide.app";

QJsonObject metadata(const std::string& folder) {
    return QJsonDocument::fromJson(
               QByteArray::fromStdString(testsupport::readFile(folder + "/metadata.json")))
        .object();
}

// node parses a file named .mjs as a module and one named .cjs as a script, whatever it holds.
bool parses(const std::string& file, bool module, const testsupport::TempDir& temp) {
    const std::string copy = temp.file(module ? "check.mjs" : "check.cjs");
    testsupport::writeFile(copy, testsupport::readFile(file));
    return testsupport::run({"node", "--check", copy}) == 0;
}

TEST(GnomeExtension, MetadataNamesTheShellsOfCurrentDistributions) {
    const QJsonObject meta = metadata(shipped);
    EXPECT_EQ(meta.value(QStringLiteral("uuid")).toString().toStdString(), gnomeExtensionUuid);
    EXPECT_EQ(meta.value(QStringLiteral("uuid")).toString(), QStringLiteral("keyglide@keyglide.app"))
        << "the folder it is installed in bears this name";
    EXPECT_FALSE(meta.value(QStringLiteral("name")).toString().isEmpty());
    EXPECT_FALSE(meta.value(QStringLiteral("description")).toString().isEmpty());
    QStringList versions;
    for (const QJsonValue& v : meta.value(QStringLiteral("shell-version")).toArray())
        versions << v.toString();
    EXPECT_EQ(versions.join(QLatin1Char(' ')).toStdString(), "43 44 45 46 47");
    QStringList modes;
    for (const QJsonValue& v : meta.value(QStringLiteral("session-modes")).toArray()) modes << v.toString();
    // Kept on the lock screen, so that it can say the screen is locked.
    EXPECT_EQ(modes.join(QLatin1Char(' ')).toStdString(), "user unlock-dialog");
}

TEST(GnomeExtension, EveryScriptParsesInItsModuleSystem) {
    ASSERT_TRUE(testsupport::haveProgram("node")) << "scripts/deps installs it";
    testsupport::TempDir temp;
    for (const char* file : {"extension.js", "bridge.js"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(parses(shipped + "/esm/" + file, true, temp));
        EXPECT_TRUE(parses(shipped + "/legacy/" + file, false, temp));
        // The older Shells cannot load modules at all.
        EXPECT_FALSE(parses(shipped + "/esm/" + file, false, temp));
    }
    EXPECT_TRUE(parses(KEYGLIDE_RESOURCES "/kwin/focus.js", false, temp)) << "the KWin script";
}

TEST(GnomeExtension, InstallsTheFormTheShellLoads) {
    testsupport::application();
    struct Row {
        int shell;
        const char* form;
        const char* marker; // what only that form's extension.js has
    };
    const Row rows[] = {{43, "legacy", "function init("},
                        {44, "legacy", "function init("},
                        {45, "esm", "export default class"},
                        {47, "esm", "export default class"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shell);
        testsupport::TempDir home;
        const std::string target = home.file("extensions/keyglide@keyglide.app");
        ASSERT_TRUE(installGnomeExtension(row.shell, QString::fromStdString(target)));
        EXPECT_EQ(metadata(target), metadata(shipped));
        for (const char* file : {"extension.js", "bridge.js"})
            EXPECT_EQ(testsupport::readFile(target + "/" + file),
                      testsupport::readFile(shipped + "/" + row.form + "/" + file));
        EXPECT_NE(testsupport::readFile(target + "/extension.js").find(row.marker), std::string::npos);
        EXPECT_EQ(testsupport::readFile(target + "/feather-symbolic.svg"),
                  testsupport::readFile(KEYGLIDE_RESOURCES "/feather.svg"));
        // Installed again over itself, as after an update of the program.
        EXPECT_TRUE(installGnomeExtension(row.shell, QString::fromStdString(target)));
    }
    testsupport::TempDir home;
    EXPECT_FALSE(
        installGnomeExtension(46, QString::fromStdString(home.file("x")), QStringLiteral("/nonexistent")));
}

class GnomeShellService : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::application();
        bus = testsupport::connectTo(daemon);
        ASSERT_TRUE(bus.isConnected());
    }
    void startShell(const QString& info, const QString& version = QStringLiteral("46.2")) {
        shell =
            testsupport::startDbusMock(bus, QStringLiteral("org.gnome.Shell"),
                                       {"org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell.Extensions"},
                                       {"DBUS_SESSION_BUS_ADDRESS=" + daemon.address()});
        ASSERT_TRUE(shell);
        QDBusMessage add = mock("AddMethod");
        add << QStringLiteral("org.gnome.Shell.Extensions") << QStringLiteral("GetExtensionInfo")
            << QStringLiteral("s") << QStringLiteral("a{sv}") << QStringLiteral("ret = %1").arg(info);
        ASSERT_EQ(bus.call(add).type(), QDBusMessage::ReplyMessage);
        QDBusMessage property = mock("AddProperty");
        property << QStringLiteral("org.gnome.Shell") << QStringLiteral("ShellVersion")
                 << QVariant::fromValue(QDBusVariant(version));
        QDBusMessage reply = bus.call(property);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    static QDBusMessage mock(const char* method) {
        return testsupport::mockCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                     method);
    }

    testsupport::DbusDaemon daemon;
    QDBusConnection bus{QString()};
    std::unique_ptr<testsupport::Process> shell;
};

TEST_F(GnomeShellService, StateAsTheShellReportsIt) {
    EXPECT_EQ(gnomeExtensionState(bus), GnomeExtensionState::unavailable) << "no Shell";
    EXPECT_FALSE(gnomeShellMajorVersion(bus));
    struct Row {
        const char* name;
        const char* info;
        GnomeExtensionState expected;
    };
    const Row rows[] = {
        {"enabled", "{'state': dbus.Double(1.0), 'error': ''}", GnomeExtensionState::enabled},
        {"disabled", "{'state': dbus.Double(2.0)}", GnomeExtensionState::disabled},
        {"initialized, never enabled", "{'state': dbus.Double(6.0)}", GnomeExtensionState::disabled},
        {"failed", "{'state': dbus.Double(3.0), 'error': 'boom'}", GnomeExtensionState::failed},
        {"out of date", "{'state': dbus.Double(4.0)}", GnomeExtensionState::failed},
    };
    testsupport::TempDir files;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        startShell(QString::fromLatin1(row.info));
        EXPECT_EQ(gnomeExtensionState(bus, QString::fromStdString(files.path())), row.expected);
        shell.reset();
        ASSERT_TRUE(
            waitFor([&] { return !testsupport::registered(bus, QStringLiteral("org.gnome.Shell")); }));
    }
}

TEST_F(GnomeShellService, UnknownToTheShellUntilTheNextLogin) {
    startShell(QStringLiteral("dbus.Dictionary({}, signature='sv')"), QStringLiteral("46.2"));
    EXPECT_EQ(gnomeShellMajorVersion(bus), 46);
    testsupport::TempDir data;
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", data.path());
    EXPECT_EQ(gnomeExtensionFolder().toStdString(),
              data.path() + "/gnome-shell/extensions/keyglide@keyglide.app");
    EXPECT_EQ(gnomeExtensionState(bus), GnomeExtensionState::notInstalled);
    // Installed for the Shell that runs: its version picks the form.
    ASSERT_TRUE(installGnomeExtension(bus));
    EXPECT_EQ(gnomeExtensionState(bus), GnomeExtensionState::installed);
    EXPECT_NE(
        testsupport::readFile(gnomeExtensionFolder().toStdString() + "/extension.js").find("export default"),
        std::string::npos);
    EXPECT_EQ(gnomeExtensionEnableCommand().toStdString(), "gnome-extensions enable keyglide@keyglide.app");
}

} // namespace
