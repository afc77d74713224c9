// Typing through a real input method: ibus-daemon on a private session bus and Xvfb, Qt's ibus
// input context, keys sent with xdotool. Its simple engine composes "é" from a dead key and "e":
// the composition shows in the practice input and only the result is passed on. Anthy in kana mode
// types the ideographic space and its own marks, which a Japanese passage counts as right.
#include "trainer/passages.h"
#include "trainer/practice_input.h"

#include "qt_support.h"
#include "support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <glide/practice.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

using namespace keyglide;

namespace {

struct Servers {
    testsupport::Xvfb xvfb;
    testsupport::DbusDaemon bus;
    testsupport::TempDir folder;
    std::string address = "unix:path=" + folder.file("ibus");
    std::optional<testsupport::Process> ibus;

    std::vector<std::string> env() const {
        // The engines written in Python (anthy) run with the system's Python and its modules,
        // not a python3 that a user's PATH finds first.
        return {"DISPLAY=" + xvfb.display(),
                "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
                "IBUS_ADDRESS=" + address,
                "HOME=" + folder.path(),
                "XDG_CONFIG_HOME=" + folder.file("config"),
                "PATH=/usr/bin:/bin"};
    }
};

Servers* servers = nullptr;

// The server's keymap has the acute dead key.
bool hasDeadKeys(const std::string& display) {
    std::string keymap;
    testsupport::run({"xkbcomp", "-xkb", display, "-"}, &keymap);
    return keymap.find("dead_acute") != std::string::npos;
}

bool haveIbus() {
    return std::filesystem::exists("/usr/bin/ibus-daemon") && std::filesystem::exists("/usr/bin/ibus");
}

int ibus(const std::vector<std::string>& arguments, std::string* out = nullptr) {
    std::vector<std::string> argv{"ibus"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testsupport::run(argv, out, servers->env());
}

void xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    testsupport::Process run(argv, {"DISPLAY=" + servers->xvfb.display()});
    // The keys go through ibus while the event loop runs.
    testsupport::waitFor([&] { return run.wait(1) != -1; }, 5000);
}

// Chooses the engine and gives the input the focus again: the input method's context follows the
// focus.
::testing::AssertionResult chooseEngine(const std::string& name, QWidget* input, QWidget* other) {
    // An engine that starts slowly (anthy is a Python program) is set while the command has
    // already given up: what counts is the engine ibus then reports.
    std::string engine;
    if (!testsupport::waitFor(
            [&] {
                ibus({"engine", name});
                engine.clear();
                return ibus({"engine"}, &engine) == 0 && engine.find(name) != std::string::npos;
            },
            20000))
        return ::testing::AssertionFailure() << "the engine is " << engine << ", not " << name;
    other->setFocus();
    if (!testsupport::waitFor([&] { return other->hasFocus(); })) return ::testing::AssertionFailure();
    input->setFocus();
    if (!testsupport::waitFor([&] { return input->hasFocus(); })) return ::testing::AssertionFailure();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(PracticeInputWithIbus, ShowsTheCompositionAndPassesOnItsResult) {
    if (!servers) GTEST_SKIP() << "ibus is not installed";
    ASSERT_TRUE(QGuiApplication::inputMethod()) << "no input method";

    QWidget window;
    auto* input = new PracticeInput(&window);
    auto* other = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(input);
    column->addWidget(other);
    QStringList commits;
    int erases = 0;
    input->refresh(Entry{0, [&](const QString& text) { commits << text; }, [&] { ++erases; }, [](bool) {}});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(testsupport::waitFor([&] { return input->hasFocus(); }));

    // The simple engine with the layout of the keymap, whose dead keys it composes.
    ASSERT_TRUE(chooseEngine("xkb:us:intl:eng", input, other));

    xdotool({"type", "--delay", "30", "a"});
    ASSERT_TRUE(testsupport::waitFor([&] { return commits == QStringList{"a"}; }))
        << "a plain key through the input method: " << commits.join(QLatin1Char('|')).toStdString();

    // A dead key starts a composition; the letter after it ends it with one character.
    xdotool({"key", "--delay", "30", "dead_acute"});
    ASSERT_TRUE(testsupport::waitFor([&] { return input->composing(); }))
        << "composing shows in the input; the keymap has dead keys: " << hasDeadKeys(servers->xvfb.display());
    EXPECT_EQ(commits, QStringList{"a"}) << "nothing is passed on while composing";
    xdotool({"key", "--delay", "30", "BackSpace"});
    ASSERT_TRUE(testsupport::waitFor([&] { return !input->composing(); }))
        << "backspace edits the composition";
    EXPECT_EQ(erases, 0);
    xdotool({"key", "--delay", "30", "dead_acute"});
    ASSERT_TRUE(testsupport::waitFor([&] { return input->composing(); }));
    xdotool({"type", "--delay", "30", "e"});
    ASSERT_TRUE(testsupport::waitFor([&] { return commits.size() == 2; }));
    EXPECT_EQ(commits, (QStringList{"a", "é"}));
    EXPECT_FALSE(input->composing());
    EXPECT_TRUE(input->toPlainText().isEmpty());

    xdotool({"key", "--delay", "30", "BackSpace"});
    ASSERT_TRUE(testsupport::waitFor([&] { return erases == 1; }))
        << "outside a composition backspace erases";
}

TEST(PracticeInputWithIbus, AJapanesePassageTypedInKanaHasNoMistakes) {
    if (!servers) GTEST_SKIP() << "ibus is not installed";
    if (!std::filesystem::exists("/usr/libexec/ibus-engine-anthy"))
        GTEST_SKIP() << "ibus-anthy is not installed";

    QWidget window;
    auto* input = new PracticeInput(&window);
    auto* other = new QLineEdit(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(input);
    column->addWidget(other);
    // The trainer's test of a Japanese passage with punctuation, fed as the trainer feeds it.
    const std::string passage = "かぜ、 あめ。";
    glide::Practice test(passage, std::nullopt,
                         typedWithInputMethod(12) ? glide::Practice::Forms::ideographic
                                                  : glide::Practice::Forms::canonical);
    QStringList commits;
    input->refresh(Entry{0,
                         [&](const QString& text) {
                             commits << text;
                             for (const std::string& c : splitCharacters(text.toStdString()))
                                 test.enter(c, 1);
                         },
                         [] {}, [](bool) {}});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(testsupport::waitFor([&] { return input->hasFocus(); }));
    ASSERT_TRUE(chooseEngine("anthy", input, other));

    // Anthy starts in Latin mode; Ctrl+J turns kana on, as a user does.
    xdotool({"key", "--delay", "40", "ctrl+j"});
    // Kana typed in romaji and committed as they are; Space on no composition, and the marks.
    const auto commitOf = [&](const std::vector<std::string>& keys) {
        const qsizetype before = commits.size();
        std::vector<std::string> argv{"key", "--delay", "40"};
        argv.insert(argv.end(), keys.begin(), keys.end());
        xdotool(argv);
        return testsupport::waitFor([&] { return commits.size() > before; }, 5000);
    };
    ASSERT_TRUE(commitOf({"k", "a", "z", "e", "Return"}))
        << "no kana from anthy: " << commits.join('|').toStdString();
    ASSERT_TRUE(commitOf({"comma", "Return"}));
    ASSERT_TRUE(commitOf({"space"}));
    ASSERT_TRUE(commitOf({"a", "m", "e", "Return"}));
    ASSERT_TRUE(commitOf({"period", "Return"}));
    EXPECT_EQ(commits, (QStringList{"かぜ", "、", "\u3000", "あめ", "。"}));
    EXPECT_TRUE(test.finished());
    EXPECT_EQ(test.errors(), 0) << "what anthy types is the passage";
    EXPECT_TRUE(input->toPlainText().isEmpty());
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no server.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    std::unique_ptr<Servers> running;
    if (haveIbus()) {
        running = std::make_unique<Servers>();
        servers = running.get();
        std::vector<std::string> env = running->env();
        // A layout with dead keys, so that xdotool finds the dead key in the keymap: a key it has to
        // map in for a moment may be read after it has been mapped out again, on a busy machine.
        // setxkbmap is tried again until the keymap has them.
        for (int i = 0; i < 50 && !hasDeadKeys(running->xvfb.display()); ++i) {
            testsupport::run(
                {"setxkbmap", "-display", running->xvfb.display(), "-layout", "us", "-variant", "intl"});
            QTest::qSleep(100);
        }
        running->ibus.emplace(std::vector<std::string>{"ibus-daemon", "--single", "--panel=disable",
                                                       "--emoji-extension=disable", "--config=disable",
                                                       "--address=" + running->address},
                              env);
        for (const std::string& entry : env) {
            const size_t equals = entry.find('=');
            qputenv(entry.substr(0, equals).c_str(), QByteArray::fromStdString(entry.substr(equals + 1)));
        }
        // Qt's ibus context connects once at start: wait for the daemon's socket first.
        for (int i = 0; i < 100 && !std::filesystem::exists(running->folder.file("ibus")); ++i)
            QTest::qSleep(50);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("QT_IM_MODULE", "ibus");
    }
    QApplication app(argc, argv);
    const int status = RUN_ALL_TESTS();
    servers = nullptr;
    return status;
}
