// The built program, end to end, under a private X server, session bus and home: it counts what
// xdotool types, SIGTERM saves the word still being typed, a restart shows the saved day, and a
// second launch hands over to the running one.

#include "program_fixture.h"

using testsupport::Program;
using testsupport::waitFor;

namespace {

TEST_F(Program, CountsTypingSavesOnSigtermAndHandsOverToTheRunningInstance) {
    auto first = launch();
    ASSERT_TRUE(waitFor([&] { return status() == "idle" || status() == "tracking"; }, 20000))
        << status().toStdString();
    ASSERT_TRUE(waitFor([&] { return windowShown(); })) << "the window opens at launch";

    // The program's window took the focus at launch; the editor gets it back, as a user would click.
    desktop.activate(editor);
    desktop.sync();
    type("hello world ");
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 2; }, 15000))
        << property("TodayWords").value_or(-1);
    const qlonglong active = property("TodayActiveMs").value_or(0);
    type("pending");
    // Its letters have arrived once the active time grows.
    ASSERT_TRUE(waitFor([&] { return property("TodayActiveMs").value_or(0) > active; }));

    ::kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait(15000), 0);
    EXPECT_EQ(storedWords(), 3) << "the word being typed counts at quit";

    auto again = launch();
    ASSERT_TRUE(waitFor([&] { return property("TodayWords") == 3; }, 20000))
        << "the day comes back from the database";
    ASSERT_TRUE(waitFor([&] { return windowShown(); }));
    ASSERT_TRUE(closeWindows()) << "closing hides the window";
    EXPECT_TRUE(property("TodayWords").has_value()) << "and the program goes on";

    auto second = launch();
    EXPECT_EQ(second->wait(15000), 0) << "a second launch ends at once";
    EXPECT_TRUE(waitFor([&] { return windowShown(); })) << "after showing the first one's window";
    ::kill(again->pid(), SIGTERM);
    EXPECT_EQ(again->wait(15000), 0);
}

} // namespace
