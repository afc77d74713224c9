#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "fake_compositors.h"
#include "headless_sway.h"
#include "platform/desktop/sway_focus.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

std::string idOf(SwayFocusProbe& probe) {
    auto front = probe.frontmost();
    return front ? front->id : "<none>";
}

} // namespace

TEST(SwayFocus, FollowsTheFocusedWindow) {
    testsupport::application();
    testsupport::Sway sway;
    if (!sway.problem().empty()) GTEST_SKIP() << "headless sway cannot run here: " << sway.problem();
    SwayFocusProbe probe(QString::fromStdString(sway.socket()));
    ASSERT_TRUE(probe.available());
    EXPECT_FALSE(probe.frontmost()); // an empty workspace
    QSignalSpy spy(&probe, &FocusProbe::activated);

    auto one = sway.client("one");
    ASSERT_TRUE(waitFor([&] { return idOf(probe) == "one"; })) << idOf(probe);
    EXPECT_EQ(probe.frontmost()->pid, one->pid());
    auto two = sway.client("org.example.Two");
    ASSERT_TRUE(waitFor([&] { return idOf(probe) == "org.example.Two"; })) << idOf(probe);
    EXPECT_EQ(probe.frontmost()->pid, two->pid());

    spy.clear();
    ASSERT_EQ(sway.command("[app_id=one] focus"), 0);
    EXPECT_TRUE(waitFor([&] { return spy.count() > 0 && idOf(probe) == "one"; })) << idOf(probe);

    // An empty workspace has no application; coming back finds the window again.
    ASSERT_EQ(sway.command("workspace 2"), 0);
    EXPECT_TRUE(waitFor([&] { return !probe.frontmost(); })) << idOf(probe);
    ASSERT_EQ(sway.command("workspace 1"), 0);
    EXPECT_TRUE(waitFor([&] { return idOf(probe) == "one"; })) << idOf(probe);

    // The focused window closes: the other one takes over.
    one.reset();
    EXPECT_TRUE(waitFor([&] { return idOf(probe) == "org.example.Two"; })) << idOf(probe);

    // A new probe reads the current focus from the tree.
    SwayFocusProbe late(QString::fromStdString(sway.socket()));
    EXPECT_EQ(idOf(late), "org.example.Two");

    // sway goes away: nothing can be told any more.
    two.reset();
    sway.stop();
    EXPECT_TRUE(waitFor([&] { return !probe.available(); }));
    EXPECT_FALSE(probe.frontmost());
}

TEST(SwayFocus, AppIdsGoThroughTheResolver) {
    testsupport::application();
    testsupport::Sway sway;
    if (!sway.problem().empty()) GTEST_SKIP() << "headless sway cannot run here: " << sway.problem();
    SwayFocusProbe probe(QString::fromStdString(sway.socket()),
                         [](const std::string& id) { return id == "foot-like" ? "org.example.Foot" : id; });
    auto client = sway.client("foot-like");
    EXPECT_TRUE(waitFor([&] { return idOf(probe) == "org.example.Foot"; })) << idOf(probe);
}

TEST(SwayFocus, WithoutASocketTheProbeIsUnavailable) {
    testsupport::ScopedEnv sway("SWAYSOCK", std::nullopt);
    testsupport::ScopedEnv i3("I3SOCK", std::nullopt);
    SwayFocusProbe none;
    EXPECT_FALSE(none.available());
    SwayFocusProbe missing(QStringLiteral("/nonexistent/sway-ipc.sock"));
    EXPECT_FALSE(missing.available());
    EXPECT_FALSE(missing.frontmost());
}

namespace {

std::string tree(const std::string& focusedWindow) {
    return R"({"id":1,"type":"root","focused":false,"nodes":[{"id":2,"type":"output","nodes":[{"id":3,)"
           R"("type":"workspace","nodes":[],"floating_nodes":[)" +
           focusedWindow + "]}]}]}";
}

} // namespace

TEST(SwayProtocol, XWaylandWindowsByTheirClass) {
    testsupport::TempDir dir;
    testsupport::FakeSway server(dir.file("sway-ipc.sock"));
    server.setTree(tree(R"({"id":7,"type":"floating_con","focused":true,"app_id":null,"pid":321,)"
                        R"("shell":"xwayland","name":"a title","window_properties":{"class":"Gimp-2.10",)"
                        R"("instance":"gimp-2.10","title":"a title"}})"));
    SwayFocusProbe probe(QString::fromStdString(dir.file("sway-ipc.sock")),
                         [](const std::string& c) { return c == "Gimp-2.10" ? "gimp" : c; });
    ASSERT_TRUE(probe.available());
    auto front = probe.frontmost();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->id, "gimp");
    EXPECT_EQ(front->pid, 321);

    QSignalSpy spy(&probe, &FocusProbe::activated);
    // A focus event carries the container; a title change of it is no activation.
    server.event(
        3, R"({"change":"focus","container":{"id":8,"type":"con","focused":true,"app_id":"foot","pid":9}})");
    EXPECT_TRUE(waitFor([&] { return idOf(probe) == "foot"; }));
    server.event(
        3, R"({"change":"title","container":{"id":8,"type":"con","focused":true,"app_id":"foot","pid":9}})");
    // A split container that takes the focus is no application; its event, sent after the title
    // change, is the one activation that follows.
    server.event(
        3, R"({"change":"focus","container":{"id":9,"type":"con","focused":true,"app_id":null,"pid":0}})");
    EXPECT_TRUE(waitFor([&] { return !probe.frontmost(); }));
    EXPECT_EQ(spy.count(), 2);
    // Closing the focused window sends the probe back to the tree.
    server.event(
        3, R"({"change":"focus","container":{"id":8,"type":"con","focused":true,"app_id":"foot","pid":9}})");
    ASSERT_TRUE(waitFor([&] { return idOf(probe) == "foot"; }));
    server.setTree(tree(""));
    server.event(
        3, R"({"change":"close","container":{"id":8,"type":"con","focused":false,"app_id":"foot","pid":9}})");
    EXPECT_TRUE(waitFor([&] { return !probe.frontmost(); }));
}
