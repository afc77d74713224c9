// The built program's first launch, end to end, under a private X server, session bus and home,
// with a real text editor: the window shows setup; allowing access starts the try-out, which
// counts "hello world." typed into the editor; start begins counting; a restart shows the
// dashboard with the day's words. Nothing typed reaches any file the program wrote, the session
// bus or the program's output.

#include "program_fixture.h"

#include "shell/welcome.h"
#include "ui/texts.h"

#include <QDBusReply>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fstream>

#include <sys/stat.h>

using testsupport::Program;
using testsupport::run;
using namespace keyglide;
using testsupport::waitFor;

namespace {

class FirstLaunch : public Program {
protected:
    FirstLaunch() {
        settings().setValue(settings_keys::started, false);
        // The desktop's default editor of plain text.
        std::ofstream(config.file("mimeapps.list")) << "[Default Applications]\ntext/plain=l3afpad.desktop\n";
    }

    // The editor's window, once it is on the screen.
    xcb_window_t editorWindow() {
        std::string out;
        for (int attempt = 0; attempt < 100 && out.empty(); ++attempt) {
            run({"xdotool", "search", "--onlyvisible", "--class", "l3afpad"}, &out,
                {"DISPLAY=" + xvfb.display()});
            if (out.empty()) usleep(100000);
        }
        return out.empty() ? 0 : static_cast<xcb_window_t>(std::stoul(out));
    }

    // The X key codes that type each letter of `word` in the server's keymap, as text.
    std::vector<std::string> keyCodeTexts(const std::string& word) {
        xcb_connection_t* c = xcb_connect(xvfb.display().c_str(), nullptr);
        const xcb_setup_t* setup = xcb_get_setup(c);
        const uint8_t first = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
        std::string spaced, commas, joined;
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            for (char letter : word) {
                for (int code = 0; code < count; ++code) {
                    if (syms[code * map->keysyms_per_keycode] != static_cast<xcb_keysym_t>(letter)) continue;
                    const std::string number = std::to_string(first + code);
                    spaced += (spaced.empty() ? "" : " ") + number;
                    commas += (commas.empty() ? "" : ",") + number;
                    joined += number;
                    break;
                }
            }
            free(map);
        }
        xcb_disconnect(c);
        return {spaced, commas, joined};
    }
};

// Every file under `root` changed since `since` that holds one of `needles`, as "path: needle".
QStringList filesHolding(const QString& root, const QDateTime& since,
                         const std::vector<std::string>& needles) {
    QStringList found;
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QFileInfo info(path);
        if (info.lastModified() < since || info.size() > 64 * 1024 * 1024) continue;
        // Only regular files: opening another test's pipe would wait for its writer.
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        for (const std::string& needle : needles)
            if (!needle.empty() && bytes.contains(QByteArray::fromStdString(needle)))
                found << path + QStringLiteral(": ") + QString::fromStdString(needle);
    }
    return found;
}

TEST_F(FirstLaunch, SetupsTryOutCountsTheEditorsTypingAndStartBeginsCounting) {
    const QDateTime began = QDateTime::currentDateTime().addSecs(-2);
    std::vector<std::string> env = environment();
    env.push_back("NO_AT_BRIDGE=1");
    testsupport::Process editorProcess({"l3afpad"}, env);
    const xcb_window_t l3afpad = editorWindow();
    ASSERT_NE(l3afpad, 0u) << "the text editor opens";

    // Everything said on the session bus and by the program, kept for the search at the end.
    testsupport::TempDir traces;
    testsupport::Process busMonitor({"sh", "-c", "exec dbus-monitor --address \"$1\" >\"$2\" 2>&1", "sh",
                                     bus.address(), traces.file("bus.log")},
                                    env);
    testsupport::Process program({"sh", "-c", "exec \"$1\" -allowSynthetic >\"$2\" 2>&1", "sh",
                                  KEYGLIDE_BINARY, traces.file("output.log")},
                                 environment());
    ASSERT_TRUE(waitFor([&] { return status() == "setup"; }, 20000)) << status().toStdString();
    ASSERT_TRUE(waitFor([&] { return locate(localized("enable")).size() == 2; }, 20000))
        << "the window shows setup";
    EXPECT_EQ(text("step"), "2 / 2");
    EXPECT_TRUE(locate(localized("settings")).isEmpty()) << "and nothing of the dashboard";

    ASSERT_TRUE(click(localized("enable")));
    ASSERT_TRUE(waitFor([&] { return text("progress") == progressText(glide::Stats()); }))
        << text("progress").toStdString();
    EXPECT_EQ(text("phrase"), tryOutPhrase("L3afpad")) << "the try-out names the default editor";

    desktop.activate(l3afpad);
    desktop.sync();
    type("hello world.");
    glide::Stats typed;
    typed.words = 2;
    typed.marks = {1};
    EXPECT_TRUE(waitFor([&] { return text("progress") == progressText(typed); }, 15000))
        << text("progress").toStdString();
    EXPECT_EQ(property("TodayWords"), 0) << "the try-out is no history";

    ASSERT_TRUE(click(localized("start")));
    ASSERT_TRUE(waitFor([&] { return status() == "idle" || status() == "tracking"; }))
        << status().toStdString();
    EXPECT_TRUE(waitFor([&] { return locate(localized("settings")).size() == 2; }))
        << "the dashboard takes over";
    EXPECT_TRUE(locate(localized("start")).isEmpty());

    desktop.activate(l3afpad);
    desktop.sync();
    type(" The quick brown fox jumps over the lazy dog. ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 9; }, 15000))
        << property("TodayWords").value_or(-1);

    // A word nobody else types: no trace of it, its halves or its key codes may be written anywhere.
    std::string secret;
    for (int i = 0; i < 24; ++i) secret += static_cast<char>('a' + QRandomGenerator::global()->bounded(26));
    type(secret + " ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 10; }, 15000));

    ::kill(program.pid(), SIGTERM);
    EXPECT_EQ(program.wait(15000), 0);
    EXPECT_EQ(storedWords(), 10);
    ::kill(busMonitor.pid(), SIGTERM);
    busMonitor.wait(5000);
    std::string busLog;
    run({"cat", traces.file("bus.log")}, &busLog);
    ASSERT_NE(busLog.find("app.keyglide.Keyglide1"), std::string::npos)
        << "the monitor heard the program's object";

    // The word as it was typed, its halves, its key codes, and the forms a careless writer might
    // give it: upper case, reversed, spaced out and in UTF-16.
    std::string upper = secret, reversed(secret.rbegin(), secret.rend()), spaced, wide;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    for (char c : secret) {
        spaced += spaced.empty() ? std::string(1, c) : std::string(" ") + c;
        wide += std::string(1, c) + '\0';
    }
    std::vector<std::string> needles = {
        secret, secret.substr(0, 12), secret.substr(12), upper, reversed, spaced, wide};
    for (const std::string& codes : keyCodeTexts(secret)) needles.push_back(codes);
    ASSERT_EQ(needles.size(), 10u);
    QStringList leaks;
    for (const std::string& root : {config.path(), data.path(), runtime.path(), traces.path()})
        leaks << filesHolding(QString::fromStdString(root), began, needles);
    leaks << filesHolding(QDir::tempPath(), began, needles);
    leaks.removeDuplicates();
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join(QStringLiteral("\n")).toStdString();

    auto again = launch();
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 10; }, 20000)) << "the day comes back";
    EXPECT_TRUE(waitFor([&] { return locate(localized("settings")).size() == 2; }, 20000))
        << "a later launch shows the dashboard";
    EXPECT_EQ(text("step"), "") << "the welcome's step indicator is gone";
    ::kill(again->pid(), SIGTERM);
    EXPECT_EQ(again->wait(15000), 0);
}

} // namespace
