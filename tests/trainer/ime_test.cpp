// Typing through a real input method: ibus-daemon on a private session bus and Xvfb, Qt's ibus
// input context, keys sent with xdotool. Its simple engine composes "é" from a dead key and "e":
// the composition shows in the practice input and only the result is passed on.
#include "practice_input.h"

#include "qt_support.h"
#include "support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QTest>
#include <QVBoxLayout>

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
        return {"DISPLAY=" + xvfb.display(), "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
                "IBUS_ADDRESS=" + address, "HOME=" + folder.path(),
                "XDG_CONFIG_HOME=" + folder.file("config")};
    }
};

Servers* servers = nullptr;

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

} // namespace

TEST(PracticeInputWithIbus, ShowsTheCompositionAndPassesOnItsResult) {
    if (!servers) GTEST_SKIP() << "ibus is not installed";
    ASSERT_TRUE(QGuiApplication::inputMethod()) << "no input method";

    QWidget window;
    auto* input = new PracticeInput(&window);
    auto* column = new QVBoxLayout(&window);
    column->addWidget(input);
    QStringList commits;
    int erases = 0;
    input->refresh(Entry{0, [&](const QString& text) { commits << text; }, [&] { ++erases; }, [](bool) {}});
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(testsupport::waitFor([&] { return input->hasFocus(); }));

    // The simple engine, with its Unicode entry, for the focused input.
    std::string engine;
    ASSERT_TRUE(testsupport::waitFor([&] { return ibus({"engine", "xkb:us::eng"}) == 0; }, 10000));
    ASSERT_TRUE(testsupport::waitFor([&] {
        engine.clear();
        return ibus({"engine"}, &engine) == 0 && engine.find("xkb:us::eng") != std::string::npos;
    }));

    xdotool({"type", "--delay", "30", "a"});
    ASSERT_TRUE(testsupport::waitFor([&] { return commits == QStringList{"a"}; }))
        << "a plain key through the input method: " << commits.join(QLatin1Char('|')).toStdString();

    // A dead key starts a composition; the letter after it ends it with one character.
    xdotool({"key", "--delay", "30", "dead_acute"});
    ASSERT_TRUE(testsupport::waitFor([&] { return input->composing(); }))
        << "composing shows in the input: \"" << input->preedit().toStdString() << "\"";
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

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no server.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    std::unique_ptr<Servers> running;
    if (haveIbus()) {
        running = std::make_unique<Servers>();
        servers = running.get();
        std::vector<std::string> env = running->env();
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
