// The program in a real KWin (Wayland, a virtual output, no Xwayland), started once for this test
// program in a session of its own. Its clients are real: l3afpad (GTK) and pinentry-qt, both native
// Wayland windows; keys come from the recorded keyboard. KWin's packaged binary carries a file
// capability that a restricted bounding set refuses at exec; a copy of it without the capability
// runs as an ordinary user, which is all the session needs.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "desktop_program.h"
#include "desktop_session.h"
#include "qt_support.h"
#include "rows.h"
#include "support.h"

using testsupport::DesktopProgram;
using testsupport::DesktopSession;
using testsupport::waitFor;

namespace {

namespace fs = std::filesystem;

const QString keyglideScript = QStringLiteral("app.keyglide.Keyglide.focus");

struct KWin {
    DesktopSession session;
    std::unique_ptr<testsupport::Process> kwin, monitor;
    std::string problem;

    KWin() {
        if ((problem = session.problem()).empty()) start();
    }

    void start() {
        for (const char* program : {"kwin_wayland", "l3afpad", "pinentry-qt", "dbus-monitor"})
            if (!testsupport::haveProgram(program)) {
                problem = std::string(program) + " is not installed (scripts/deps installs it)";
                return;
            }
        const std::string copy = session.file("kwin_wayland");
        fs::copy_file("/usr/bin/kwin_wayland", copy);
        session.own(copy);
        session.setEnvironment({"XDG_CURRENT_DESKTOP=KDE", "XDG_SESSION_TYPE=wayland",
                                "WAYLAND_DISPLAY=wayland-0", "GDK_BACKEND=wayland"});
        kwin =
            session.start({copy, "--virtual", "--width", "1280", "--height", "800", "--socket", "wayland-0"});
        if (!waitFor(
                [&] {
                    return fs::exists(session.runtime() + "/wayland-0") &&
                           bus().interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value();
                },
                60000)) {
            problem = "KWin did not start: " + session.log();
            return;
        }
        // Every activation KWin's scripts report to the program.
        monitor = session.start({"sh", "-c",
                                 "exec dbus-monitor --address \"$1\" \"member='WindowActivated'\" >\"$2\"",
                                 "sh", session.busAddress(), session.file("reports")});
    }

    QDBusConnection bus() {
        return QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()),
                                             QStringLiteral("kwin"));
    }
    QDBusMessage scripting(const char* method, const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
            QStringLiteral("org.kde.kwin.Scripting"), QString::fromLatin1(method));
        call.setArguments(args);
        return bus().call(call);
    }
    bool loaded(const QString& name) {
        QDBusReply<bool> reply = scripting("isScriptLoaded", {name});
        return reply.isValid() && reply.value();
    }

    // The last activation reported: "desktop file|resource class|pid".
    std::string lastReport() {
        static const std::regex call(
            R"re(member=WindowActivated\n\s+string "([^"]*)"\n\s+string "([^"]*)"\n\s+string "([^"]*)")re");
        const std::string text = testsupport::readFile(session.file("reports"));
        std::string last;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator();
             ++it)
            last = (*it)[1].str() + "|" + (*it)[2].str() + "|" + (*it)[3].str();
        return last;
    }

    // Activates the window of process `pid`, as a click on it would: a script of the test's own.
    bool activate(pid_t pid) {
        const std::string path = session.file("activate-" + std::to_string(pid) + ".js");
        testsupport::writeFile(path,
                               "var windows = workspace.windowList ? workspace.windowList() : "
                               "workspace.clientList();\n"
                               "for (var i = 0; i < windows.length; ++i)\n"
                               "    if (Number(windows[i].pid) === " +
                                   std::to_string(pid) +
                                   ") {\n"
                                   "        if (workspace.activeWindow !== undefined) workspace.activeWindow "
                                   "= windows[i];\n"
                                   "        else workspace.activeClient = windows[i];\n"
                                   "    }\n");
        session.own(path);
        const QString name = QStringLiteral("keyglide-test.activate");
        scripting("unloadScript", {name});
        QDBusReply<int> id = scripting("loadScript", {QString::fromStdString(path), name});
        if (!id.isValid() || id.value() < 0) return false;
        scripting("start");
        return true;
    }
};

KWin* kwin = nullptr;

class KWinSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::application();
        kwin = new KWin;
    }
    static void TearDownTestSuite() {
        QDBusConnection::disconnectFromBus(QStringLiteral("kwin"));
        delete kwin;
        kwin = nullptr;
    }
    void SetUp() override {
        // No silent pass: a KWin that cannot run here fails every test, saying why.
        ASSERT_TRUE(kwin->problem.empty()) << kwin->problem;
    }

    // Until the window of `pid` is the one KWin reports active to the program.
    bool focus(pid_t pid, const std::string& expected) {
        return waitFor(
            [&] {
                if (kwin->lastReport() == expected) return true;
                kwin->activate(pid);
                return waitFor([&] { return kwin->lastReport() == expected; }, 1000);
            },
            30000);
    }
};

TEST_F(KWinSession, CountsTheActiveWindowPausesForAPromptAndUnloadsItsScript) {
    auto editor = kwin->session.start({"l3afpad"});
    DesktopProgram program(kwin->session, {});
    ASSERT_TRUE(waitFor([&] { return program.present(); }, 60000)) << kwin->session.log();
    // The script is loaded as the program starts and reports from KWin's own connection; the
    // program's window, a native Wayland one, comes up in front.
    ASSERT_TRUE(waitFor([&] { return kwin->loaded(keyglideScript); }, 30000)) << kwin->session.log();
    const std::string own = "app.keyglide.Keyglide|app.keyglide.Keyglide|" + std::to_string(program.pid());
    ASSERT_TRUE(waitFor([&] { return kwin->lastReport() == own; }, 30000)) << kwin->lastReport();
    const std::string editorReport = "l3afpad|l3afpad|" + std::to_string(editor->pid());
    ASSERT_TRUE(focus(editor->pid(), editorReport)) << kwin->lastReport() << "\n" << kwin->session.log();
    ASSERT_TRUE(waitFor([&] { return program.status() == "idle"; })) << program.status();

    ASSERT_TRUE(program.type("hello world "));
    ASSERT_TRUE(waitFor([&] { return program.words() == 2; })) << program.words();

    // pinentry-qt asks for a passphrase: nothing counts until the editor has the keyboard again.
    auto prompt = kwin->session.start(
        {"sh", "-c", "{ echo SETDESC Passphrase; echo GETPIN; exec sleep 600; } | exec pinentry-qt"},
        {"QT_QPA_PLATFORM=wayland"});
    ASSERT_TRUE(waitFor([&] { return kwin->lastReport().find("|pinentry-qt|") != std::string::npos; }, 30000))
        << kwin->lastReport() << "\n"
        << kwin->session.log();
    ASSERT_TRUE(waitFor([&] { return program.status() == "protected"; })) << program.status();
    ASSERT_TRUE(program.type("secret words "));
    EXPECT_EQ(program.status(), "protected");
    prompt.reset();
    ASSERT_TRUE(focus(editor->pid(), editorReport)) << kwin->lastReport();
    ASSERT_TRUE(waitFor([&] { return program.status() == "idle" || program.status() == "tracking"; }))
        << program.status();
    ASSERT_TRUE(program.type("after prompt "));
    ASSERT_TRUE(waitFor([&] { return program.words() == 4; })) << program.words();

    // Quitting unloads the script.
    EXPECT_EQ(program.quit(), 0);
    EXPECT_FALSE(kwin->loaded(keyglideScript));
    const glide::Rows rows = program.rows();
    const int64_t expected = std::string("hello world after prompt ").size();
    EXPECT_EQ(testsupport::keysOf(rows, "l3afpad"), expected);
    EXPECT_EQ(testsupport::sumOf(rows).keys, expected);
}

TEST_F(KWinSession, AScriptLeftByAKilledProgramIsReplacedAtTheNextStart) {
    auto editor = kwin->session.start({"l3afpad"});
    const std::string editorReport = "l3afpad|l3afpad|" + std::to_string(editor->pid());
    {
        DesktopProgram killed(kwin->session, {});
        ASSERT_TRUE(waitFor([&] { return killed.present() && kwin->loaded(keyglideScript); }, 60000))
            << kwin->session.log();
        EXPECT_EQ(killed.kill(), 128 + SIGKILL);
    }
    // Nobody unloaded it.
    EXPECT_TRUE(kwin->loaded(keyglideScript));

    DesktopProgram program(kwin->session, {});
    ASSERT_TRUE(waitFor([&] { return program.present(); }, 60000)) << kwin->session.log();
    const std::string own = "app.keyglide.Keyglide|app.keyglide.Keyglide|" + std::to_string(program.pid());
    ASSERT_TRUE(waitFor([&] { return kwin->lastReport() == own; }, 30000)) << kwin->lastReport();
    ASSERT_TRUE(focus(editor->pid(), editorReport)) << kwin->lastReport();
    ASSERT_TRUE(waitFor([&] { return program.status() == "idle"; })) << program.status();
    ASSERT_TRUE(program.type("once more "));
    ASSERT_TRUE(waitFor([&] { return program.words() == 2; })) << program.words();
    EXPECT_EQ(program.quit(), 0);
    // The old script made way for the new one, and that one goes with its program.
    EXPECT_FALSE(kwin->loaded(keyglideScript));
    EXPECT_EQ(testsupport::keysOf(program.rows(), "l3afpad"), 10);
}

} // namespace
