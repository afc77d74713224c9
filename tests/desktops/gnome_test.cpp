// The program in a real GNOME Shell (headless, Wayland, no Xwayland), started once for this test
// program in a session of its own, with a probe extension of the tests' own in the user's
// extensions folder (what a person sees in the top bar and does in the Shell: its password
// dialog, the lock screen's mode). Keyglide's extension comes as a person adds it: the program's
// first run offers it on the setup page, its button lays it out and turns it on, and the Shell
// runs it from the next login on. A real foot terminal has the focus, pinentry-qt asks for a
// passphrase; keys come from the recorded keyboard. With KEYGLIDE_SHOTS set to a folder, the
// screen at each of the person's steps is saved there.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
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

const char* const uuid = "keyglide@keyglide.app";
const char* const probeUuid = "gnome-probe@keyglide.test";

// What the program's window shows, read through the accessibility bus ("press" a button, or
// whether it "shows" a text); true when done or found.
bool atspi(DesktopSession& session, const char* verb, const std::string& name) {
    std::string out;
    return session.run({"/usr/bin/python3", KEYGLIDE_SOURCE_DIR "/tests/desktops/atspi_control.py",
                        "keyglide", verb, name},
                       {}, &out) == 0;
}

// The Shell, once for all the tests here: a person's first login, the program's first run adding
// Keyglide's extension, and the next login.
struct Gnome {
    DesktopSession session;
    std::unique_ptr<testsupport::Process> accessibility, shell;
    std::string problem;
    // What the first run showed: the offer's button, and after it the word to log in again.
    bool offered = false, loginAsked = false;

    Gnome() {
        if ((problem = session.problem()).empty()) start();
    }

    void start() {
        for (const char* program : {"gnome-shell", "foot", "pinentry-qt", "dbus-monitor"})
            if (!testsupport::haveProgram(program)) {
                problem = std::string(program) + " is not installed (scripts/deps installs it)";
                return;
            }
        const std::string extensions = session.home() + "/.local/share/gnome-shell/extensions";
        fs::create_directories(extensions);
        fs::copy(KEYGLIDE_SOURCE_DIR "/tests/desktops/gnome-probe@keyglide.test",
                 fs::path(extensions) / probeUuid);
        // The probe turned on in the settings the Shell reads at login.
        fs::create_directories(session.home() + "/.config/glib-2.0/settings");
        testsupport::writeFile(session.home() + "/.config/glib-2.0/settings/keyfile",
                               std::string("[org/gnome/shell]\nenabled-extensions=['") + probeUuid + "']\n");
        session.own(session.home());
        session.setEnvironment({"GSETTINGS_BACKEND=keyfile", "XDG_CURRENT_DESKTOP=GNOME",
                                "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"});
        // The accessibility bus, as every GNOME session has it: password fields are seen on it too.
        if (fs::exists("/usr/libexec/at-spi-bus-launcher"))
            accessibility = session.start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
        if (!logIn()) return;
        addExtension();
        if (!problem.empty()) return;
        // Logging out ends the Shell; logging in starts it again, in the same home.
        shell.reset();
        if (!waitFor([&] { return !shellPresent(); })) {
            problem = "the first GNOME Shell did not go";
            return;
        }
        logIn();
    }

    bool logIn() {
        shell = session.start(
            {"gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x800"});
        if (!waitFor([&] { return shellPresent(); }, 60000)) {
            problem = "GNOME Shell did not start: " + session.log();
            return false;
        }
        // The Shell starts in the overview; a person leaves it first. The probe's name comes with
        // the extensions, a moment after the Shell's own on a busy machine.
        if (!waitFor([&] { return probe("HideOverview").type() == QDBusMessage::ReplyMessage; }, 30000)) {
            problem = "the probe does not answer";
            return false;
        }
        return true;
    }

    // The program's first run: its setup page offers the top bar, the person presses "Add Keyglide
    // to the top bar" (through the accessibility bus, as with a screen reader), the page asks to
    // log in again, and the session ends.
    void addExtension() {
        const char* const add = "Add Keyglide to the top bar";
        DesktopProgram first(session, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}, DesktopProgram::Run::firstRun);
        offered = waitFor([&] { return atspi(session, "shows", add); }, 60000);
        if (!offered) {
            problem = "the setup page does not offer the top bar: " + session.log();
            return;
        }
        shot("1-setup-offers-the-top-bar");
        if (!atspi(session, "press", add)) {
            problem = "the button does not press";
            return;
        }
        loginAsked = waitFor(
            [&] { return atspi(session, "shows", "Log out and back in") && !atspi(session, "shows", add); });
        shot("2-after-adding-log-in-again");
        EXPECT_EQ(first.quit(), 0);
    }

    // The screen as the person sees it now, into $KEYGLIDE_SHOTS/NAME.png when that is set.
    void shot(const std::string& name) {
        const char* folder = std::getenv("KEYGLIDE_SHOTS");
        if (!folder || !*folder) return;
        const std::string file = session.file("shot.png");
        if (probe("Screenshot", {QString::fromStdString(file)}).type() != QDBusMessage::ReplyMessage) return;
        fs::create_directories(folder);
        fs::copy_file(file, fs::path(folder) / (name + ".png"), fs::copy_options::overwrite_existing);
    }

    QDBusConnection bus() {
        return QDBusConnection::connectToBus(QString::fromStdString(session.busAddress()),
                                             QStringLiteral("gnome"));
    }
    bool shellPresent() {
        return fs::exists(session.runtime() + "/wayland-0") &&
               bus().interface()->isServiceRegistered(QStringLiteral("app.keyglide.test.ShellProbe")).value();
    }
    QDBusMessage probe(const char* method, const QVariantList& args = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("app.keyglide.test.ShellProbe"), QStringLiteral("/app/keyglide/test/ShellProbe"),
            QStringLiteral("app.keyglide.test.ShellProbe"), QString::fromLatin1(method));
        call.setArguments(args);
        return bus().call(call);
    }
    QJsonArray windows() {
        QDBusMessage reply = probe("Windows");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return QJsonDocument::fromJson(reply.arguments().at(0).toString().toUtf8()).array();
    }
    // What the top bar shows of Keyglide: {"shown", "label"}, or nothing without its button.
    QJsonObject figure() {
        QDBusMessage reply = probe("Figure");
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return QJsonDocument::fromJson(reply.arguments().at(0).toString().toUtf8()).object();
    }
    QVariantMap extensionInfo(const char* id) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("GetExtensionInfo"));
        call << QString::fromLatin1(id);
        QDBusReply<QVariantMap> reply = bus().call(call);
        return reply.isValid() ? reply.value() : QVariantMap();
    }
};

Gnome* gnome = nullptr;

class GnomeShell : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testsupport::application();
        gnome = new Gnome;
    }
    static void TearDownTestSuite() {
        QDBusConnection::disconnectFromBus(QStringLiteral("gnome"));
        delete gnome;
        gnome = nullptr;
    }
    void SetUp() override {
        // No silent pass: a Shell that cannot run here fails every test, saying why.
        ASSERT_TRUE(gnome->problem.empty()) << gnome->problem;
    }
};

// The last report of the Shell's extension to the program: its app id and pid.
struct Report {
    std::string appId, wmClass;
    long long pid = -1;
};
Report lastReport(const std::string& monitored) {
    static const std::regex update(
        R"(member=Update\n([\s\S]*?)(?=\n(?:method call|signal|method return|error) |$))");
    static const std::regex appId(R"re(string "app-id"\s+variant\s+string "([^"]*)")re");
    static const std::regex wmClass(R"re(string "wm-class"\s+variant\s+string "([^"]*)")re");
    static const std::regex pid(R"re(string "pid"\s+variant\s+int64 (-?\d+))re");
    Report report;
    for (auto it = std::sregex_iterator(monitored.begin(), monitored.end(), update);
         it != std::sregex_iterator(); ++it) {
        const std::string body = (*it)[1];
        std::smatch m;
        if (std::regex_search(body, m, appId)) report.appId = m[1];
        if (std::regex_search(body, m, wmClass)) report.wmClass = m[1];
        if (std::regex_search(body, m, pid)) report.pid = std::stoll(m[1]);
    }
    return report;
}

TEST_F(GnomeShell, TheNextLoginRunsTheExtensionTheProgramsButtonAdded) {
    EXPECT_TRUE(gnome->offered);
    EXPECT_TRUE(gnome->loginAsked) << "after pressing the button, the page asks to log in again";
    // The program turned it on in the settings the Shell reads at login, the harness did not.
    EXPECT_NE(testsupport::readFile(gnome->session.home() + "/.config/glib-2.0/settings/keyfile").find(uuid),
              std::string::npos);
    QVariantMap info;
    ASSERT_TRUE(waitFor([&] {
        info = gnome->extensionInfo(uuid);
        return info.value(QStringLiteral("state")).toDouble() == 1.0;
    }));
    // 1: enabled and running; an extension the Shell cannot load is in state 3 with its error.
    EXPECT_EQ(info.value(QStringLiteral("state")).toDouble(), 1.0)
        << info.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(info.value(QStringLiteral("error")).toString().toStdString(), "");
    const std::string folder = gnome->session.home() + "/.local/share/gnome-shell/extensions/" + uuid;
    EXPECT_EQ(info.value(QStringLiteral("path")).toString().toStdString(), folder);
    for (const char* file : {"metadata.json", "extension.js", "bridge.js", "feather-symbolic.svg"})
        EXPECT_TRUE(fs::is_regular_file(folder + "/" + file)) << file;
    // Without the program the top bar shows nothing of it.
    EXPECT_FALSE(gnome->figure().value(QStringLiteral("shown")).toBool());
}

// The person's next login: the program, started again, finishes its setup (the top bar is no
// longer offered) and counts what is typed in the terminal, which the top bar shows as `keyglide
// status` prints it.
TEST_F(GnomeShell, AfterTheNextLoginTheProgramFinishesSetupAndCountsTyping) {
    const std::string monitored = gnome->session.file("reports-setup");
    auto monitor = gnome->session.start(
        {"sh", "-c", "exec dbus-monitor --address \"$1\" \"interface='app.keyglide.GnomeShell1'\" >\"$2\"",
         "sh", gnome->session.busAddress(), monitored});
    DesktopProgram program(gnome->session, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"},
                           DesktopProgram::Run::firstRun);
    const char* const enable = "Allow keyboard access";
    ASSERT_TRUE(waitFor([&] { return atspi(gnome->session, "shows", enable); }, 60000))
        << gnome->session.log();
    EXPECT_FALSE(atspi(gnome->session, "shows", "Add Keyglide to the top bar"));
    ASSERT_TRUE(atspi(gnome->session, "press", enable));
    const char* const start = "Start counting";
    ASSERT_TRUE(waitFor([&] { return atspi(gnome->session, "shows", start); }, 30000)) << program.status();
    gnome->shot("4-next-login-setup-without-the-offer");
    ASSERT_TRUE(atspi(gnome->session, "press", start));
    ASSERT_TRUE(waitFor([&] { return program.status() != "setup"; })) << program.status();

    auto terminal = gnome->session.start({"foot", "--app-id=foot", "sleep", "600"});
    ASSERT_TRUE(waitFor(
        [&] {
            QDBusReply<bool> done = gnome->probe("Activate", {int(terminal->pid())});
            return done.isValid() && done.value() &&
                   lastReport(testsupport::readFile(monitored)).pid == terminal->pid();
        },
        30000))
        << testsupport::readFile(monitored);
    ASSERT_TRUE(waitFor([&] { return program.status() == "idle"; }, 30000)) << program.status();
    ASSERT_TRUE(program.type("hello world "));
    ASSERT_TRUE(waitFor([&] { return program.words() == 2; })) << program.words();
    std::string label;
    EXPECT_TRUE(waitFor([&] {
        label = gnome->figure().value(QStringLiteral("label")).toString().toStdString();
        return !label.empty() && label == program.statusLine();
    })) << label
        << " / " << program.statusLine();
    gnome->shot("5-next-login-typing-counts");
    EXPECT_EQ(program.quit(), 0);
    // The applications' breakdown is off until the person turns it on: the day's row holds them.
    EXPECT_EQ(testsupport::sumOf(program.rows()).keys, 12);
}

// The program, its window up, and a foot terminal in front of it, as a person has them.
class GnomeProgram : public GnomeShell {
protected:
    void SetUp() override {
        GnomeShell::SetUp();
        if (HasFatalFailure()) return;
        // Every report the Shell's extension sends the program.
        monitored = gnome->session.file("reports-" + std::to_string(++s_runs));
        monitor = gnome->session.start(
            {"sh", "-c",
             "exec dbus-monitor --address \"$1\" \"interface='app.keyglide.GnomeShell1'\" >\"$2\"", "sh",
             gnome->session.busAddress(), monitored});
        program = std::make_unique<DesktopProgram>(gnome->session);
        ASSERT_TRUE(waitFor([&] { return program->present(); }, 60000)) << gnome->session.log();
        // The program's window, a native Wayland one, comes up in front with the focus; then the
        // terminal takes it, as on a click.
        ASSERT_TRUE(waitFor(
            [&] {
                for (const QJsonValue& w : gnome->windows())
                    if (w[QStringLiteral("pid")].toInt() == program->pid())
                        return w[QStringLiteral("wmClass")].toString() ==
                                   QStringLiteral("app.keyglide.Keyglide") &&
                               w[QStringLiteral("wayland")].toBool() && w[QStringLiteral("focused")].toBool();
                return false;
            },
            30000))
            << QJsonDocument(gnome->windows()).toJson().toStdString();
        terminal = gnome->session.start({"foot", "--app-id=foot", "sleep", "600"});
        ASSERT_TRUE(waitFor(
            [&] {
                QDBusReply<bool> done = gnome->probe("Activate", {int(terminal->pid())});
                return done.isValid() && done.value();
            },
            30000))
            << gnome->session.log();
        // It reaches the program with its app id and pid.
        ASSERT_TRUE(waitFor(
            [&] {
                const Report r = lastReport(testsupport::readFile(monitored));
                return r.appId == "foot.desktop" && r.pid == terminal->pid();
            },
            30000))
            << testsupport::readFile(monitored) << gnome->session.log();
        ASSERT_TRUE(waitFor([&] { return program->status() == "idle"; }, 30000)) << program->status();
    }

    bool counting() { return program->status() == "idle" || program->status() == "tracking"; }
    bool shown() { return gnome->figure().value(QStringLiteral("shown")).toBool(); }
    std::string label() { return gnome->figure().value(QStringLiteral("label")).toString().toStdString(); }

    // Quits the program; the keys it stored in the terminal's row, and in all rows.
    std::pair<int64_t, int64_t> quitAndCount() {
        EXPECT_EQ(program->quit(), 0);
        const glide::Rows rows = program->rows();
        return {testsupport::keysOf(rows, "foot"), testsupport::sumOf(rows).keys};
    }

    static inline int s_runs = 0;
    std::string monitored;
    std::unique_ptr<testsupport::Process> monitor, terminal;
    std::unique_ptr<DesktopProgram> program;
};

TEST_F(GnomeProgram, TheTopBarShowsTheStatusLabelAndKeysCountIntoTheFocusedApplication) {
    ASSERT_TRUE(waitFor([&] { return shown(); }));
    EXPECT_TRUE(waitFor([&] { return label() == program->statusLine(); }))
        << label() << " / " << program->statusLine();
    EXPECT_FALSE(program->statusLine().empty());

    ASSERT_TRUE(program->type("hello world "));
    ASSERT_TRUE(waitFor([&] { return program->words() == 2; })) << program->words();
    EXPECT_TRUE(waitFor([&] { return label() == program->statusLine(); }))
        << label() << " / " << program->statusLine();
    gnome->shot("3-next-login-the-top-bar-shows-the-speed");

    // Quitting: the figure goes, and every key is in the terminal's row.
    const auto [foot, all] = quitAndCount();
    EXPECT_EQ(foot, 12);
    EXPECT_EQ(all, 12);
    EXPECT_TRUE(waitFor([&] { return !shown(); }));
}

TEST_F(GnomeProgram, TheShellsPasswordDialogPausesCountingUntilItCloses) {
    ASSERT_EQ(gnome->probe("OpenPrompt").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return program->status() == "protected"; })) << program->status();
    ASSERT_TRUE(program->type("secret words "));
    EXPECT_EQ(program->status(), "protected");
    ASSERT_EQ(gnome->probe("ClosePrompt").type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return counting(); })) << "after the dialog: " << program->status();
    ASSERT_TRUE(program->type("after prompt "));
    ASSERT_TRUE(waitFor([&] { return program->words() == 2; })) << program->words();
    const auto [foot, all] = quitAndCount();
    EXPECT_EQ(foot, 13);
    EXPECT_EQ(all, 13);
}

TEST_F(GnomeProgram, PinentryPausesCountingUntilItCloses) {
    auto prompt = gnome->session.start(
        {"sh", "-c", "{ echo SETDESC Passphrase; echo GETPIN; exec sleep 600; } | exec pinentry-qt"},
        {"QT_QPA_PLATFORM=wayland"});
    // Its window comes up (a person clicks it when the Shell does not give it the focus).
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QJsonValue& w : gnome->windows())
                if (w[QStringLiteral("wmClass")].toString() == QStringLiteral("pinentry-qt")) {
                    QDBusReply<bool> done = gnome->probe("Activate", {w[QStringLiteral("pid")].toInt()});
                    return done.isValid() && done.value();
                }
            return false;
        },
        30000))
        << QJsonDocument(gnome->windows()).toJson().toStdString();
    ASSERT_TRUE(waitFor([&] {
        return lastReport(testsupport::readFile(monitored)).wmClass == "pinentry-qt";
    })) << testsupport::readFile(monitored);
    ASSERT_TRUE(waitFor([&] { return program->status() == "protected"; })) << program->status();
    ASSERT_TRUE(program->type("secret words "));
    EXPECT_EQ(program->status(), "protected");
    prompt.reset();
    ASSERT_TRUE(waitFor([&] {
        QDBusReply<bool> done = gnome->probe("Activate", {int(terminal->pid())});
        return done.isValid() && done.value();
    }));
    ASSERT_TRUE(waitFor([&] { return counting(); })) << "after pinentry: " << program->status();
    ASSERT_TRUE(program->type("after prompt "));
    ASSERT_TRUE(waitFor([&] { return program->words() == 2; })) << program->words();
    const auto [foot, all] = quitAndCount();
    EXPECT_EQ(foot, 13);
    EXPECT_EQ(all, 13);
}

TEST_F(GnomeProgram, TheLockScreenPausesCountingAndHidesTheFigureUntilUnlocked) {
    ASSERT_TRUE(waitFor([&] { return shown(); }));
    ASSERT_EQ(gnome->probe("PushMode", {QStringLiteral("unlock-dialog")}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitFor([&] { return program->status() == "protected"; })) << program->status();
    EXPECT_TRUE(waitFor([&] { return !shown(); }));
    ASSERT_TRUE(program->type("pass word "));
    EXPECT_EQ(program->status(), "protected");
    ASSERT_EQ(gnome->probe("PopMode", {QStringLiteral("unlock-dialog")}).type(), QDBusMessage::ReplyMessage);
    // Without a screen shield the Shell gives the focus to the top window, here the program's own:
    // the person clicks the terminal again.
    ASSERT_TRUE(waitFor([&] {
        QDBusReply<bool> done = gnome->probe("Activate", {int(terminal->pid())});
        return done.isValid() && done.value();
    }));
    ASSERT_TRUE(waitFor([&] { return counting(); })) << "after unlocking: " << program->status();
    EXPECT_TRUE(waitFor([&] { return shown(); }));
    ASSERT_TRUE(program->type("more "));
    ASSERT_TRUE(waitFor([&] { return program->words() == 1; })) << program->words();
    const auto [foot, all] = quitAndCount();
    EXPECT_EQ(foot, 5);
    EXPECT_EQ(all, 5);
}

} // namespace
