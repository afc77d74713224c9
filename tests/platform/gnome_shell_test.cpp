// The GNOME Shell side on a private session bus: the extension's real bus code (bridge.js, both
// of its forms) run by gjs in a process that owns org.gnome.Shell, as the Shell would, and this
// program's receiver with the focus probe, the layout source and the secure-input hint on it. No
// real GNOME Shell runs here; what the Shell itself observes (the window tracker, password
// entries, input sources) is handed to the bridge by the test.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "dbus_mock.h"
#include "platform/dbus/gnome_shell.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

const QString ourName = QStringLiteral("app.keyglide.Keyglide");

std::string describe(const std::optional<FrontApplication>& front) {
    if (!front) return "<none>";
    return front->id + " " + std::to_string(front->pid);
}

std::string describe(const std::optional<ActiveLayout>& layout) {
    if (!layout) return "<none>";
    return (layout->index ? std::to_string(*layout->index) : std::string("-")) + " " + layout->name;
}

// The tests' Shell is gjs running the extension's bridge: taken for the Shell as GNOME Shell is.
bool shellOrTestShell(const PeerProcess& process) {
    return GnomeShellPeer::isGnomeShell(process) ||
           (process.uid == ::getuid() && isSystemProgram(process.executable, "gjs-console"));
}

// This program's end: the receiver, and what the session makes of it.
struct Keyglide {
    explicit Keyglide(const QDBusConnection& connection)
        : bus(connection), peer(bus, nullptr, shellOrTestShell),
          focus(peer, [](const std::string& c) { return c == "XTerm" ? std::string("xterm") : c; }),
          layouts(peer), secure(peer) {
        QObject::connect(&focus, &FocusProbe::activated, [this] { ++activations; });
    }
    QDBusConnection bus;
    GnomeShellPeer peer;
    GnomeFocusProbe focus;
    GnomeLayoutSource layouts;
    GnomeShellSecureInput secure;
    int activations = 0;
};

class GnomeShell : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!testsupport::haveProgram("gjs")) GTEST_FAIL() << "gjs is missing (scripts/deps installs it)";
        testsupport::application();
        bus = testsupport::connectTo(daemon);
        ASSERT_TRUE(bus.isConnected());
        keyglide = std::make_unique<Keyglide>(bus);
        startShell();
    }

    void startShell() {
        shell = std::make_unique<testsupport::Process>(
            std::vector<std::string>{"gjs", "-m", GNOME_SHELL_PEER, GetParam(),
                                     std::string(KEYGLIDE_GNOME_FORMS "/") + GetParam() +
                                         "/keyglide@keyglide.app"},
            std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + daemon.address()});
        ASSERT_TRUE(waitFor([&] { return GnomeShellPeer::present(bus); }));
        shellName = bus.interface()->serviceOwner(QStringLiteral("org.gnome.Shell")).value();
    }

    // Sent to the Shell's process, whoever has its name.
    QDBusMessage test(const char* method, const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(shellName, QStringLiteral("/Test"),
                                                           QStringLiteral("org.gnome.Shell.FakeTest"),
                                                           QString::fromLatin1(method));
        call.setArguments(args);
        QDBusMessage reply = bus.call(call);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    // What the Shell observes now, as the extension hands it to the bridge.
    void report(const QJsonObject& state) {
        test("Report", {QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact))});
    }

    testsupport::DbusDaemon daemon;
    QDBusConnection bus{QStringLiteral("none")};
    std::unique_ptr<Keyglide> keyglide;
    std::unique_ptr<testsupport::Process> shell;
    QString shellName;
};

INSTANTIATE_TEST_SUITE_P(Forms, GnomeShell, ::testing::Values("esm", "legacy"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

TEST_P(GnomeShell, TheExtensionTellsFocusPasswordsAndInputSources) {
    Keyglide& k = *keyglide;
    // The Shell knows the focus before this program runs: until it does, nothing is said.
    report({{"appId", "org.gnome.TextEditor.desktop"}, {"pid", 4242}});
    EXPECT_FALSE(k.focus.available());
    EXPECT_FALSE(k.focus.frontmost());
    ASSERT_TRUE(bus.registerService(ourName));
    ASSERT_TRUE(waitFor([&] { return k.focus.frontmost().has_value(); }));
    EXPECT_TRUE(k.focus.available());
    EXPECT_TRUE(k.layouts.available());
    EXPECT_EQ(describe(k.focus.frontmost()), "org.gnome.TextEditor 4242");

    struct Row {
        const char* name;
        QJsonObject state;
        const char* front;
        bool secure;
        const char* layout;
    };
    const Row rows[] = {
        {"another application",
         {{"appId", "org.gnome.Console.desktop"}, {"pid", 7}},
         "org.gnome.Console 7",
         false,
         "<none>"},
        {"a window the tracker has no application for: its class, looked up",
         {{"appId", ""}, {"wmClass", "XTerm"}, {"pid", 8}},
         "xterm 8",
         false,
         "<none>"},
        {"the Shell's password dialog over it",
         {{"appId", "org.gnome.Console.desktop"}, {"pid", 7}, {"secure", true}},
         "org.gnome.Console 7",
         true,
         "<none>"},
        {"an input source switch",
         {{"appId", "org.gnome.Console.desktop"},
          {"pid", 7},
          {"sourceIndex", 1},
          {"sourceType", "xkb"},
          {"sourceId", "de+nodeadkeys"},
          {"sourceName", "German (no dead keys)"}},
         "org.gnome.Console 7",
         false,
         "1 German (no dead keys)"},
        {"an input method: its layout by index alone",
         {{"appId", "org.gnome.Console.desktop"},
          {"pid", 7},
          {"sourceIndex", 0},
          {"sourceType", "ibus"},
          {"sourceId", "anthy"}},
         "org.gnome.Console 7",
         false,
         "0 "},
        {"nothing focused", {}, "<none>", false, "0 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        report(row.state);
        ASSERT_TRUE(waitFor([&] {
            return describe(k.focus.frontmost()) == row.front && k.secure.active() == row.secure &&
                   describe(k.layouts.current()) == row.layout;
        })) << describe(k.focus.frontmost())
            << " / " << describe(k.layouts.current());
    }

    // Disabled: nothing is known any more, and the probe says it cannot tell.
    report({{"appId", "org.gnome.Console.desktop"}, {"pid", 7}, {"secure", true}});
    ASSERT_TRUE(waitFor([&] { return k.secure.active(); }));
    test("Stop");
    ASSERT_TRUE(waitFor([&] { return !k.focus.available(); }));
    EXPECT_FALSE(k.focus.frontmost());
    EXPECT_FALSE(k.secure.active());
    // Enabled again: it reports at once.
    test("Start");
    ASSERT_TRUE(waitFor([&] { return describe(k.focus.frontmost()) == "org.gnome.Console 7"; }));

    // The Shell goes (the session ends, or it crashed): so does what it said.
    shell.reset();
    ASSERT_TRUE(waitFor([&] { return !k.focus.available(); }));
    EXPECT_FALSE(k.focus.frontmost());
    EXPECT_FALSE(k.secure.active());
}

TEST_P(GnomeShell, AProgramThatStartsLaterIsToldEverything) {
    ASSERT_TRUE(bus.registerService(ourName));
    report({{"appId", "org.gnome.Nautilus.desktop"},
            {"pid", 5},
            {"secure", true},
            {"sourceIndex", 2},
            {"sourceType", "xkb"},
            {"sourceId", "fr"},
            {"sourceName", "French"}});
    ASSERT_TRUE(waitFor([&] { return keyglide->secure.active(); }));

    // The program quits, and another one starts on its own connection.
    keyglide.reset();
    ASSERT_TRUE(bus.unregisterService(ourName));
    QDBusConnection next = testsupport::connectTo(daemon);
    Keyglide later(next);
    ASSERT_TRUE(next.registerService(ourName));
    ASSERT_TRUE(waitFor([&] { return later.focus.frontmost().has_value(); }));
    EXPECT_EQ(describe(later.focus.frontmost()), "org.gnome.Nautilus 5");
    EXPECT_TRUE(later.secure.active());
    EXPECT_EQ(describe(later.layouts.current()), "2 French");
}

TEST_P(GnomeShell, ReportsFromAnyoneButTheShellAreRefused) {
    Keyglide& k = *keyglide;
    ASSERT_TRUE(bus.registerService(ourName));
    report({{"appId", "org.gnome.Console.desktop"}, {"pid", 7}, {"secure", true}});
    ASSERT_TRUE(waitFor([&] { return k.secure.active(); }));

    // Another client of the session bus says the password prompt is gone, and then that the
    // extension stopped.
    QDBusConnection other = testsupport::connectTo(daemon);
    for (const char* method : {"Update", "Stop"}) {
        SCOPED_TRACE(method);
        QDBusMessage call = QDBusMessage::createMethodCall(
            bus.baseService(), QString::fromLatin1(GnomeShellPeer::path),
            QStringLiteral("app.keyglide.GnomeShell1"), QString::fromLatin1(method));
        if (std::string(method) == "Update")
            call << QVariantMap{{QStringLiteral("app-id"), QStringLiteral("org.gnome.Console")},
                                {QStringLiteral("secure"), false}};
        QDBusPendingCall pending = other.asyncCall(call);
        ASSERT_TRUE(waitFor([&] { return pending.isFinished(); }));
        EXPECT_EQ(pending.reply().errorName().toStdString(), "org.freedesktop.DBus.Error.AccessDenied");
        EXPECT_TRUE(k.secure.active());
        EXPECT_TRUE(k.focus.available());
    }
    QDBusConnection::disconnectFromBus(other.name());
}

// GNOME Shell lets its name be taken over, and any program of the user could take it: from then
// on input counts as secure, whatever the new owner says, until the Shell has the name again.
TEST_P(GnomeShell, AProgramThatTakesTheShellsNameOverIsNotBelieved) {
    Keyglide& k = *keyglide;
    ASSERT_TRUE(bus.registerService(ourName));
    report({{"appId", "org.gnome.Console.desktop"}, {"pid", 7}, {"secure", true}});
    ASSERT_TRUE(waitFor([&] { return k.secure.active(); }));

    QDBusConnection other = testsupport::connectTo(daemon);
    const auto takeOver = [&] {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken =
            other.interface()->registerService(QStringLiteral("org.gnome.Shell"),
                                               QDBusConnectionInterface::ReplaceExistingService);
        ASSERT_TRUE(taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered);
    };
    const auto noPrompt = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            bus.baseService(), QString::fromLatin1(GnomeShellPeer::path),
            QStringLiteral("app.keyglide.GnomeShell1"), QStringLiteral("Update"));
        call << QVariantMap{{QStringLiteral("app-id"), QStringLiteral("org.gnome.Console")},
                            {QStringLiteral("secure"), false}};
        QDBusPendingCall pending = other.asyncCall(call);
        EXPECT_TRUE(waitFor([&] { return pending.isFinished(); }));
        return pending.reply().errorName().toStdString();
    };
    takeOver();
    ASSERT_TRUE(waitFor([&] { return k.peer.doubted(); }));
    EXPECT_EQ(noPrompt(), "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_TRUE(k.secure.active());
    EXPECT_FALSE(k.focus.available());

    // It gives the name up; the Shell, waiting in the queue, has it again and is believed.
    ASSERT_TRUE(other.unregisterService(QStringLiteral("org.gnome.Shell")));
    ASSERT_TRUE(waitFor([&] { return !k.peer.doubted(); }));
    report({{"appId", "org.gnome.Console.desktop"}, {"pid", 7}});
    ASSERT_TRUE(waitFor([&] { return k.focus.available(); }));
    EXPECT_FALSE(k.secure.active());

    // Taken over again, and the Shell goes meanwhile: the name's having no owner proves nothing.
    takeOver();
    ASSERT_TRUE(waitFor([&] { return k.secure.active(); }));
    shell.reset();
    ASSERT_TRUE(other.unregisterService(QStringLiteral("org.gnome.Shell")));
    ASSERT_TRUE(waitFor([&] { return !GnomeShellPeer::present(bus); }));
    EXPECT_TRUE(k.secure.active());
    // The next Shell is.
    startShell();
    ASSERT_TRUE(waitFor([&] { return !k.secure.active(); }));
    report({{"appId", "org.gnome.Console.desktop"}, {"pid", 7}});
    ASSERT_TRUE(waitFor([&] { return k.focus.available(); }));
    EXPECT_FALSE(k.secure.active());
    QDBusConnection::disconnectFromBus(other.name());
}

// What the Shell's process is checked for: its executable as /proc tells it.
TEST(GnomeShellPeer, OnlyTheInstalledGnomeShellIsTheShell) {
    testsupport::TempDir dir;
    const std::string copy = dir.file("gnome-shell");
    std::filesystem::copy_file("/usr/bin/gjs-console", copy);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
    }
    const std::string writable = dir.file("writable/gnome-shell");
    std::filesystem::create_directory(dir.file("writable"));
    std::filesystem::copy_file("/usr/bin/gjs-console", writable);
    std::filesystem::permissions(writable, std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    struct Row {
        const char* name;
        PeerProcess process;
        bool shell;
    };
    const uint32_t uid = ::getuid();
    const Row rows[] = {
        {"the installed Shell", {uid, 1, "/usr/bin/gnome-shell"}, true},
        {"the installed Shell of another user", {uid + 1, 1, "/usr/bin/gnome-shell"}, false},
        {"the Shell's file replaced while it runs", {uid, 1, "/usr/bin/gnome-shell (deleted)"}, false},
        {"an installed program of another name", {uid, 1, "/usr/bin/gjs-console"}, false},
        {"a copy of the user's own", {uid, 1, copy}, false},
        {"a file others may write", {uid, 1, writable}, false},
        {"a process whose executable cannot be read", {uid, 1, ""}, false},
    };
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/gnome-shell")) << "scripts/deps installs gnome-shell";
    for (const Row& row : rows) {
        EXPECT_EQ(GnomeShellPeer::isGnomeShell(row.process), row.shell) << row.name;
    }
}

TEST(GnomeShellPeer, ValuesOfAnotherTypeCountAsUnset) {
    // An extension of another version may send what this one does not know, or other types.
    testsupport::application();
    testsupport::DbusDaemon daemon;
    QDBusConnection bus = testsupport::connectTo(daemon);
    QDBusConnection shell = testsupport::connectTo(daemon);
    ASSERT_TRUE(shell.registerService(QStringLiteral("org.gnome.Shell")));
    Keyglide k(bus);
    ASSERT_TRUE(waitFor([&] { return GnomeShellPeer::present(bus); }));
    QDBusMessage call =
        QDBusMessage::createMethodCall(bus.baseService(), QString::fromLatin1(GnomeShellPeer::path),
                                       QStringLiteral("app.keyglide.GnomeShell1"), QStringLiteral("Update"));
    call << QVariantMap{{QStringLiteral("app-id"), QStringLiteral("org.gnome.Maps")},
                        {QStringLiteral("pid"), QStringLiteral("12")}, // text, not a number
                        {QStringLiteral("secure"), 1},                 // a number, not a truth value
                        {QStringLiteral("source-index"), -1},          // signed
                        {QStringLiteral("source-name"), QStringLiteral("English (US)")},
                        {QStringLiteral("future-key"), true}};
    QDBusPendingCall pending = shell.asyncCall(call);
    ASSERT_TRUE(waitFor([&] { return pending.isFinished(); }));
    EXPECT_EQ(pending.reply().type(), QDBusMessage::ReplyMessage)
        << pending.reply().errorMessage().toStdString();
    EXPECT_EQ(describe(k.focus.frontmost()), "org.gnome.Maps 0");
    EXPECT_FALSE(k.secure.active());
    EXPECT_EQ(describe(k.layouts.current()), "- English (US)");
    QDBusConnection::disconnectFromBus(shell.name());
}

} // namespace
