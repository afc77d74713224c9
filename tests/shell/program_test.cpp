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
    EXPECT_EQ(property("SyntheticInput"), 1) << "launched with -allowSynthetic, and it says so";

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

namespace {

// Every file below `folder`, as paths relative to it.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (!entry.is_directory()) found.push_back(std::filesystem::relative(entry.path(), folder).string());
    return found;
}

TEST_F(Program, APreviewIsAnInstanceOfItsOwnThatTouchesNoFile) {
    const std::vector<std::string> configBefore = filesIn(config.path());
    auto preview = std::make_unique<testsupport::Process>(
        std::vector<std::string>{KEYGLIDE_BINARY, "-previewOnly"}, environment());
    ASSERT_TRUE(waitFor([&] { return windowShown(); }, 20000)) << "the preview shows its window";
    // A normal launch beside it is not handed over to the preview: it becomes the instance.
    auto normal = launch();
    ASSERT_TRUE(waitFor([&] { return status() == "idle" || status() == "protected"; }, 20000))
        << status().toStdString();
    EXPECT_EQ(preview->wait(0), -1) << "the preview goes on";
    ::kill(preview->pid(), SIGTERM);
    EXPECT_EQ(preview->wait(15000), 0);
    ::kill(normal->pid(), SIGTERM);
    EXPECT_EQ(normal->wait(15000), 0);
    EXPECT_EQ(filesIn(config.path()), configBefore) << "the preview wrote no setting";
    std::vector<std::string> stored = filesIn(data.path());
    EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](const std::string& f) {
        return f.rfind("Keyglide/hours.sqlite", 0) == 0;
    })) << "only the normal launch's history";
}

} // namespace
