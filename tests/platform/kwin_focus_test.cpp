// The KWin probe with the real script (resources/kwin/focus.js), run by a stand-in of KWin on a
// private session bus (fake_kwin: the scripting interface, a JavaScript engine, and a workspace of
// Plasma 6 or Plasma 5). No real Plasma session runs here.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <gtest/gtest.h>

#include "dbus_mock.h"
#include "platform/dbus/kwin_focus.h"
#include "platform/desktop/secure_input.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

const QString ourName = QStringLiteral("app.keyglide.Keyglide");
const QString script = QStringLiteral(KEYGLIDE_RESOURCES "/kwin/focus.js");

std::string describe(const std::optional<FrontApplication>& front) {
    if (!front) return "<none>";
    return front->id + " " + std::to_string(front->pid);
}

class KWin : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        testsupport::application();
        bus = testsupport::connectTo(daemon);
        ASSERT_TRUE(bus.isConnected());
        startKWin();
    }

    void startKWin() {
        std::vector<std::string> argv{FAKE_KWIN};
        if (GetParam()) argv.push_back("--plasma5");
        kwin = std::make_unique<testsupport::Process>(
            argv, std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS=" + daemon.address()});
        ASSERT_TRUE(waitFor([&] { return testsupport::registered(bus, QStringLiteral("org.kde.KWin")); }));
    }

    QDBusMessage test(const char* method, const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Test"), QStringLiteral("org.kde.kwin.FakeTest"),
            QString::fromLatin1(method));
        call.setArguments(args);
        return bus.call(call);
    }
    void activate(const char* desktopFile, const char* resourceClass, int pid) {
        QDBusMessage reply =
            test("Activate", {QString::fromLatin1(desktopFile), QString::fromLatin1(resourceClass), pid});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    int runningScripts() {
        QDBusReply<int> reply = bus.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Test"), QStringLiteral("org.kde.kwin.FakeTest"),
            QStringLiteral("RunningScripts")));
        return reply.isValid() ? reply.value() : -1;
    }
    bool scriptLoaded() {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
            QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"));
        call << QString::fromLatin1(KWinFocusProbe::pluginName);
        QDBusReply<bool> reply = bus.call(call);
        return reply.isValid() && reply.value();
    }

    testsupport::DbusDaemon daemon;
    QDBusConnection bus{QStringLiteral("none")};
    std::unique_ptr<testsupport::Process> kwin;
};

INSTANTIATE_TEST_SUITE_P(Plasma, KWin, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "Plasma5" : "Plasma6";
                         });

TEST_P(KWin, TheScriptReportsEveryActivationOnceTheProgramOwnsItsName) {
    activate("org.kde.kate", "kate", 4242);
    auto resolve = [](const std::string& id) { return id == "XTerm" ? std::string("xterm") : id; };
    auto probe = std::make_unique<KWinFocusProbe>(bus, script, resolve);
    int activations = 0;
    QObject::connect(probe.get(), &FocusProbe::activated, [&] { ++activations; });
    // The script would call a name nobody owns yet: it waits for it.
    EXPECT_FALSE(probe->available());
    EXPECT_FALSE(scriptLoaded());
    ASSERT_TRUE(bus.registerService(ourName));

    // Its first report is the window active when it starts.
    ASSERT_TRUE(waitFor([&] { return probe->frontmost().has_value(); }));
    EXPECT_TRUE(probe->available());
    EXPECT_EQ(runningScripts(), 1);
    EXPECT_EQ(describe(probe->frontmost()), "org.kde.kate 4242");

    struct Row {
        const char* name;
        const char* desktopFile;
        const char* resourceClass;
        int pid;
        const char* expected;
        bool prompt = false; // a password prompt in front
    };
    const Row rows[] = {
        {"desktop-file name", "org.kde.konsole", "konsole", 17, "org.kde.konsole 17"},
        {"a desktop file named with its suffix", "org.gnome.gedit.desktop", "gedit", 18,
         "org.gnome.gedit 18"},
        {"no desktop file: the class, looked up", "", "XTerm", 19, "xterm 19"},
        {"no process id", "org.kde.dolphin", "dolphin", 0, "org.kde.dolphin 0"},
        {"KDE's polkit agent", "org.kde.polkit-kde-authentication-agent-1",
         "polkit-kde-authentication-agent-1", 20, "org.kde.polkit-kde-authentication-agent-1 20", true},
        {"the wallet's prompt, by class alone", "", "kwalletd6", 21, "kwalletd6 21", true},
        {"pinentry-qt", "", "pinentry-qt", 22, "pinentry-qt 22", true},
    };
    // The known prompts, as KWin names them, are password prompts.
    PromptFocus prompts(probe.get());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = activations;
        activate(row.desktopFile, row.resourceClass, row.pid);
        ASSERT_TRUE(waitFor([&] { return activations > before; }));
        EXPECT_EQ(describe(probe->frontmost()), row.expected);
        EXPECT_EQ(prompts.active(), row.prompt);
    }

    // The last window closed: nothing is in front.
    ASSERT_EQ(test("Deactivate").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return !probe->frontmost(); }));

    // Quitting unloads the script.
    probe.reset();
    EXPECT_FALSE(scriptLoaded());
    EXPECT_EQ(runningScripts(), 0);
}

TEST_P(KWin, CallsFromAnyoneButKWinAreRefused) {
    ASSERT_TRUE(bus.registerService(ourName));
    activate("org.kde.kate", "kate", 4242);
    KWinFocusProbe probe(bus, script);
    ASSERT_TRUE(waitFor([&] { return probe.frontmost().has_value(); }));

    // Another client of the same session bus claims a password prompt is gone and a terminal is in front.
    QDBusConnection other = testsupport::connectTo(daemon);
    QDBusMessage call = QDBusMessage::createMethodCall(ourName, QString::fromLatin1(KWinFocusProbe::path),
                                                       QStringLiteral("app.keyglide.KWin1"),
                                                       QStringLiteral("WindowActivated"));
    call << QStringLiteral("org.kde.konsole") << QStringLiteral("konsole") << QStringLiteral("99");
    // Sent without waiting: the probe answers on this thread.
    QDBusPendingCall pending = other.asyncCall(call);
    ASSERT_TRUE(waitFor([&] { return pending.isFinished(); }));
    const QDBusMessage reply = pending.reply();
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.AccessDenied");
    // What KWin says next still counts, and the stranger's call changed nothing before it.
    EXPECT_EQ(describe(probe.frontmost()), "org.kde.kate 4242");
    activate("org.kde.okular", "okular", 7);
    ASSERT_TRUE(waitFor([&] { return describe(probe.frontmost()) == "org.kde.okular 7"; }));
    QDBusConnection::disconnectFromBus(other.name());
}

TEST_P(KWin, AKWinThatRestartsGetsTheScriptAgain) {
    ASSERT_TRUE(bus.registerService(ourName));
    activate("org.kde.kate", "kate", 1);
    KWinFocusProbe probe(bus, script);
    ASSERT_TRUE(waitFor([&] { return probe.frontmost().has_value(); }));

    kwin.reset();
    ASSERT_TRUE(waitFor([&] { return !probe.available(); }));
    EXPECT_FALSE(probe.frontmost());

    startKWin();
    ASSERT_TRUE(waitFor([&] { return probe.available(); }));
    EXPECT_EQ(runningScripts(), 1);
    activate("org.kde.konsole", "konsole", 2);
    ASSERT_TRUE(waitFor([&] { return describe(probe.frontmost()) == "org.kde.konsole 2"; }));
}

TEST(KWinAbsent, NoKWinNoScriptAndNoFront) {
    testsupport::application();
    testsupport::DbusDaemon daemon;
    QDBusConnection bus = testsupport::connectTo(daemon);
    ASSERT_TRUE(bus.registerService(ourName));
    EXPECT_FALSE(KWinFocusProbe::present(bus));
    KWinFocusProbe probe(bus, script);
    EXPECT_FALSE(probe.available());
    EXPECT_FALSE(probe.frontmost());
}

} // namespace
