// The built program's trainer, end to end, under a private X server, session bus and home: opened by
// the pointer or by the keyboard alone, it takes the keys typed at once, and what is typed into it
// never reaches the day's figures.

#include "program_fixture.h"

#include "ui/texts.h"

#include <QDBusReply>

using testsupport::Program;
using testsupport::run;
using testsupport::waitFor;
using namespace keyglide;

namespace {

class TrainerProgram : public Program {
protected:
    QString focused() {
        QDBusReply<QString> reply = probe().call(QStringLiteral("Focused"));
        return reply.isValid() ? reply.value() : QString();
    }
    // Gives the program's window the focus, as a window manager does when it is clicked.
    bool focusProgram() {
        const std::vector<std::string> ids = visibleWindows();
        if (ids.empty()) return false;
        desktop.activate(static_cast<xcb_window_t>(std::stoul(ids.front())));
        desktop.sync();
        return xdotool({"windowfocus", "--sync", ids.front()});
    }
    void focusEditor() {
        desktop.activate(editor);
        desktop.sync();
        xdotool({"windowfocus", "--sync", std::to_string(editor)});
    }
    // The program started for the test.
    std::unique_ptr<testsupport::Process> start() {
        std::vector<std::string> env = environment();
        env.push_back("NO_AT_BRIDGE=1");
        auto program = std::make_unique<testsupport::Process>(
            std::vector<std::string>{KEYGLIDE_BINARY, "-allowSynthetic"}, env);
        EXPECT_TRUE(waitFor([&] { return status() == "idle" || status() == "tracking"; }, 20000))
            << status().toStdString();
        EXPECT_TRUE(
            waitFor([&] { return windowShown() && locate(localized("trainer")).size() == 2; }, 20000));
        return program;
    }
    // The trainer's timer has left its start: the test runs on the keys typed.
    bool testStarted() {
        const QString left = text("liveRemaining");
        return !left.isEmpty() && left != QLatin1String("30");
    }
    void stop(std::unique_ptr<testsupport::Process>& program) {
        ::kill(program->pid(), SIGTERM);
        EXPECT_EQ(program->wait(15000), 0);
    }
};

TEST_F(TrainerProgram, OpenedByPointerOrKeyboardItTakesTheKeysAtOnceAndTheyNeverCount) {
    auto program = start();
    focusEditor();
    type("hello world ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 2; }, 15000)) << "the editor's typing counts";

    // By the pointer: the sidebar's entry, then the keys, with no click into the page.
    ASSERT_TRUE(focusProgram());
    ASSERT_TRUE(click(localized("trainer")));
    ASSERT_TRUE(waitFor([&] { return focused() == "practiceInput"; })) << focused().toStdString();
    type("light morning write ");
    EXPECT_TRUE(waitFor([&] { return testStarted(); })) << text("liveRemaining").toStdString();

    // By the keyboard alone: another page, then Tab to the entry and Space.
    ASSERT_TRUE(click(localized("overview")));
    ASSERT_TRUE(waitFor([&] { return focused() != "practiceInput"; }));
    bool reached = false;
    for (int tab = 0; tab < 40 && !reached; ++tab) {
        xdotool({"key", "--clearmodifiers", "Tab"});
        reached = waitFor([&] { return focused() == "trainer"; }, 300);
    }
    ASSERT_TRUE(reached) << "Tab reaches the trainer's entry";
    xdotool({"key", "space"});
    ASSERT_TRUE(waitFor([&] { return focused() == "practiceInput"; })) << focused().toStdString();
    type("quick quiet blue river ");
    EXPECT_TRUE(waitFor([&] { return testStarted(); })) << text("liveRemaining").toStdString();

    // The editor's next word is the day's third: none of the trainer's words came in between.
    focusEditor();
    type("done ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") >= 3; }, 15000));
    EXPECT_EQ(property("TodayWords"), 3) << "the trainer's seven words are not the day's";
    stop(program);
    EXPECT_EQ(storedWords(), 3);
}

} // namespace
