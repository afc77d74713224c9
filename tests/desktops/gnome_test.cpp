// The program in a real GNOME Shell (headless, Wayland, no Xwayland), started once for this test
// program in a session of its own, with Keyglide's extension installed in the user's extensions
// folder as the program ships it, and a probe extension of the tests' own beside it (what a
// person sees in the top bar and does in the Shell: its password dialog, the lock screen's mode).
// A real foot terminal has the focus, pinentry-qt asks for a passphrase; keys come from the
// recorded keyboard.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

const char* const uuid = "keyglide@keyglide.app";
const char* const probeUuid = "gnome-probe@keyglide.test";

// Keyglide's extension where GNOME Shell 43 and 44 read it: the metadata, the older form's code
// and the icon at the folder's root.
void installExtension(const std::string& extensions) {
    const fs::path from = KEYGLIDE_SOURCE_DIR "/resources/gnome-shell/keyglide@keyglide.app";
    const fs::path to = fs::path(extensions) / uuid;
    fs::create_directories(to);
    fs::copy_file(from / "metadata.json", to / "metadata.json");
    for (const char* file : {"extension.js", "bridge.js"}) fs::copy_file(from / "legacy" / file, to / file);
    fs::copy_file(KEYGLIDE_SOURCE_DIR "/resources/feather.svg", to / "feather-symbolic.svg");
    fs::copy(KEYGLIDE_SOURCE_DIR "/tests/desktops/gnome-probe@keyglide.test",
             fs::path(extensions) / probeUuid);
}

// The Shell, once for all the tests here.
struct Gnome {
    DesktopSession session;
    std::unique_ptr<testsupport::Process> accessibility, shell;
    std::string problem;

    Gnome() {
        if ((problem = session.problem()).empty()) start();
    }

    void start() {
        for (const char* program : {"gnome-shell", "foot", "pinentry-qt", "dbus-monitor"})
            if (!testsupport::haveProgram(program)) {
                problem = std::string(program) + " is not installed (scripts/deps installs it)";
                return;
            }
        installExtension(session.home() + "/.local/share/gnome-shell/extensions");
        // The probe turned on in the settings the Shell reads at login.
        fs::create_directories(session.home() + "/.config/glib-2.0/settings");
        testsupport::writeFile(session.home() + "/.config/glib-2.0/settings/keyfile",
                               std::string("[org/gnome/shell]\nenabled-extensions=['") + probeUuid + "']\n");
        // What `gnome-extensions` talks to, started on demand as in a desktop session.
        const std::string extensionsService = "/usr/share/dbus-1/services/org.gnome.Shell.Extensions.service";
        if (fs::exists(extensionsService))
            fs::copy_file(extensionsService, session.services() + "/org.gnome.Shell.Extensions.service");
        session.own(session.home());
        session.setEnvironment({"GSETTINGS_BACKEND=keyfile", "XDG_CURRENT_DESKTOP=GNOME",
                                "XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-0"});
        // The accessibility bus, as every GNOME session has it: password fields are seen on it too.
        if (fs::exists("/usr/libexec/at-spi-bus-launcher"))
            accessibility = session.start({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"});
        shell = session.start(
            {"gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x800"});
        if (!waitFor([&] { return shellPresent(); }, 60000)) {
            problem = "GNOME Shell did not start: " + session.log();
            return;
        }
        // The Shell starts in the overview; a person leaves it first.
        if (probe("HideOverview").type() != QDBusMessage::ReplyMessage) problem = "the probe does not answer";
        // Keyglide's extension turned on as its installer says: gnome-extensions enable.
        std::string out;
        if (session.run({"gnome-extensions", "enable", uuid}, {}, &out) != 0)
            problem = "gnome-extensions enable failed: " + out + session.log();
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

TEST_F(GnomeShell, TheExtensionLoadsFromTheUsersFolder) {
    QVariantMap info;
    ASSERT_TRUE(waitFor([&] {
        info = gnome->extensionInfo(uuid);
        return info.value(QStringLiteral("state")).toDouble() == 1.0;
    }));
    // 1: enabled and running; an extension the Shell cannot load is in state 3 with its error.
    EXPECT_EQ(info.value(QStringLiteral("state")).toDouble(), 1.0)
        << info.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(info.value(QStringLiteral("error")).toString().toStdString(), "");
    EXPECT_EQ(info.value(QStringLiteral("path")).toString().toStdString(),
              gnome->session.home() + "/.local/share/gnome-shell/extensions/" + uuid);
    // Without the program the top bar shows nothing of it.
    EXPECT_FALSE(gnome->figure().value(QStringLiteral("shown")).toBool());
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
        // The program's window, a native Wayland one, comes up; then the terminal takes the focus,
        // as on a click.
        ASSERT_TRUE(waitFor(
            [&] {
                for (const QJsonValue& w : gnome->windows())
                    if (w[QStringLiteral("pid")].toInt() == program->pid())
                        return w[QStringLiteral("wmClass")].toString() ==
                                   QStringLiteral("app.keyglide.Keyglide") &&
                               w[QStringLiteral("wayland")].toBool();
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
