// The program's command line: --help and --version answer on standard output without a display and
// without reaching the running instance, wrong arguments are refused, and a window system that
// cannot be opened is said in one line instead of a bare abort.

#include "program_fixture.h"

using testsupport::Program;
using testsupport::waitFor;

namespace {

struct Result {
    int status = -1;
    std::string out; // standard output, then standard error
};

class CommandLine : public Program {
protected:
    Result keyglide(const std::string& arguments, const std::vector<std::string>& env) {
        Result r;
        r.status = testsupport::run({"sh", "-c", "exec \"$0\" " + arguments + " 2>&1", KEYGLIDE_BINARY},
                                    &r.out, env);
        return r;
    }
    // The last line written.
    static std::string lastLine(const std::string& out) {
        const size_t end = out.find_last_not_of('\n');
        if (end == std::string::npos) return {};
        const size_t start = out.rfind('\n', end);
        return out.substr(start == std::string::npos ? 0 : start + 1,
                          end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
};

TEST_F(CommandLine, HelpAndVersionAnswerWithoutRaisingTheRunningWindow) {
    auto program = launch();
    ASSERT_TRUE(waitFor([&] { return status() == "idle"; }, 20000)) << status().toStdString();
    ASSERT_TRUE(waitFor([&] { return windowShown(); }));
    ASSERT_TRUE(closeWindows());

    const Result version = keyglide("--version", environment());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Keyglide " KEYGLIDE_VERSION "\n");
    // Without any display as well: nothing is opened to answer.
    const Result help = keyglide("--help", {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"previewOnly", "allowSynthetic", "status", "--version"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word << " in\n" << help.out;
    EXPECT_FALSE(waitFor([&] { return windowShown(); }, 1000)) << "the running window stays closed";

    const Result wrong = keyglide("--no-such-option", environment());
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.out.find("no-such-option"), std::string::npos) << wrong.out;
    EXPECT_EQ(keyglide("frobnicate", environment()).status, 1) << "an unknown command";
    EXPECT_FALSE(windowShown()) << "none of them reached the running one";

    // The launch arguments keep their single dash.
    auto preview = std::make_unique<testsupport::Process>(
        std::vector<std::string>{KEYGLIDE_BINARY, "-previewOnly"}, environment());
    EXPECT_TRUE(waitFor([&] { return windowShown(); }, 20000)) << "a preview opens its own window";
    ::kill(preview->pid(), SIGTERM);
    EXPECT_EQ(preview->wait(15000), 0);
    ::kill(program->pid(), SIGTERM);
    EXPECT_EQ(program->wait(15000), 0);
}

// A platform that cannot load, whichever plugins this machine has: a name no plugin has, and
// X11 and Wayland with nothing to connect to.
TEST_F(CommandLine, AWindowSystemThatCannotOpenIsSaidInOneLine) {
    struct Row {
        const char* name;
        std::vector<std::string> env;
        const char* says;
    };
    const Row rows[] = {
        {"no such plugin", {"QT_QPA_PLATFORM=nosuch"}, "Qt has no platform plugin \"nosuch\""},
        {"no X server",
         {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + runtime.file("none")},
         "\"xcb\" platform plugin could not start"},
        {"no compositor",
         {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=" + runtime.file("none"), "DISPLAY="},
         "\"wayland\" platform plugin"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> env = environment();
        env.insert(env.end(), row.env.begin(), row.env.end());
        const Result r = keyglide("-previewOnly", env);
        EXPECT_EQ(r.status, 1) << "a failure of its own, not an abort";
        const std::string line = lastLine(r.out);
        EXPECT_EQ(line.rfind("keyglide: cannot open a window. ", 0), 0u) << r.out;
        EXPECT_NE(line.find(row.says), std::string::npos) << line;
        EXPECT_NE(line.find("QT_QPA_PLATFORM"), std::string::npos) << "says how to choose another: " << line;
    }
}

} // namespace
