#include <atomic>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "fake_compositors.h"
#include "platform/desktop/hyprland_focus.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

class Hyprland : public ::testing::Test {
protected:
    void SetUp() override { testsupport::application(); }
    testsupport::TempDir runtime;
    testsupport::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path()};
    testsupport::ScopedEnv signature{"HYPRLAND_INSTANCE_SIGNATURE", "abc_1700000000_123"};
    testsupport::FakeHyprland server{runtime.file("hypr/abc_1700000000_123")};
};

std::string idOf(HyprlandFocusProbe& probe) {
    auto front = probe.frontmost();
    return front ? front->id : "<none>";
}

} // namespace

TEST_F(Hyprland, FindsTheInstanceAndReadsTheActiveWindow) {
    server.setActive(R"({"address":"0x55d0","class":"kitty","title":"secret title","pid":4711})");
    HyprlandFocusProbe probe;
    ASSERT_TRUE(probe.available());
    auto front = probe.frontmost();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->id, "kitty");
    EXPECT_EQ(front->pid, 4711);
    std::vector<std::string> expected = {"j/activewindow"};
    EXPECT_EQ(server.requests(), expected);
}

TEST_F(Hyprland, ActiveWindowReplies) {
    struct Row {
        const char* name;
        std::string reply;
        std::optional<std::pair<std::string, int64_t>> front;
    };
    const Row rows[] = {
        {"wayland client", R"({"class":"org.gnome.TextEditor","pid":12,"xwayland":false})",
         std::pair<std::string, int64_t>{"org.gnome.TextEditor", 12}},
        {"xwayland client", R"({"class":"Gimp-2.10","pid":13,"xwayland":true})",
         std::pair<std::string, int64_t>{"Gimp-2.10", 13}},
        {"empty class takes the initial class", R"({"class":"","initialClass":"steam","pid":14})",
         std::pair<std::string, int64_t>{"steam", 14}},
        {"no pid", R"({"class":"foot"})", std::pair<std::string, int64_t>{"foot", 0}},
        {"negative pid", R"({"class":"foot","pid":-1})", std::pair<std::string, int64_t>{"foot", 0}},
        {"no active window", "{}", std::nullopt},
        {"older versions say Invalid", "Invalid", std::nullopt},
        {"garbage", "{\"class\":", std::nullopt},
    };
    HyprlandFocusProbe probe;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.setActive(R"({"class":"other","pid":1})");
        server.send("activewindowv2>>1\n");
        ASSERT_TRUE(waitFor([&] { return idOf(probe) == "other"; }));
        server.setActive(row.reply);
        server.send("activewindowv2>>2\n");
        if (row.front) {
            ASSERT_TRUE(waitFor([&] { return idOf(probe) == row.front->first; })) << idOf(probe);
            EXPECT_EQ(probe.frontmost()->pid, row.front->second);
        } else {
            EXPECT_TRUE(waitFor([&] { return !probe.frontmost(); })) << idOf(probe);
        }
    }
}

TEST_F(Hyprland, EventsSignalActivation) {
    server.setActive(R"({"class":"one","pid":1})");
    HyprlandFocusProbe probe;
    QSignalSpy spy(&probe, &FocusProbe::activated);
    server.setActive(R"({"class":"two","pid":2})");
    // A line split across writes, and events that say nothing about the active window: asking
    // for the front application reads what has been sent, and none of it asks the compositor.
    server.send("workspace>>2\nactivewin");
    EXPECT_EQ(idOf(probe), "one");
    EXPECT_EQ(server.requests().size(), 1u);
    server.send("dow>>two,a title, with commas\n");
    EXPECT_TRUE(waitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(idOf(probe), "two");
    // The same window again is no change; the close after it is the next one.
    server.send("activewindowv2>>abc\n");
    EXPECT_EQ(idOf(probe), "two");
    server.setActive("{}");
    server.send("closewindow>>abc\n");
    EXPECT_TRUE(waitFor([&] { return !probe.frontmost(); }));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(Hyprland, CompositorGoneMeansUnavailable) {
    server.setActive(R"({"class":"one","pid":1})");
    HyprlandFocusProbe probe;
    ASSERT_TRUE(waitFor([&] { return server.listeners() == 1; }));
    server.closeAll();
    EXPECT_TRUE(waitFor([&] { return !probe.available(); }));
    EXPECT_FALSE(probe.frontmost());
}

TEST(HyprlandInstance, NoInstanceNoProbe) {
    testsupport::TempDir runtime;
    testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
    {
        testsupport::ScopedEnv signature("HYPRLAND_INSTANCE_SIGNATURE", std::nullopt);
        HyprlandFocusProbe probe;
        EXPECT_FALSE(probe.available());
    }
    {
        testsupport::ScopedEnv signature("HYPRLAND_INSTANCE_SIGNATURE", "nothing_here");
        EXPECT_TRUE(HyprlandFocusProbe::instanceFolder().isEmpty());
    }
    {
        // A signature cannot lead elsewhere.
        std::filesystem::create_directories(runtime.file("elsewhere"));
        testsupport::ScopedEnv signature("HYPRLAND_INSTANCE_SIGNATURE", "../../elsewhere");
        EXPECT_TRUE(HyprlandFocusProbe::instanceFolder().isEmpty());
    }
}
