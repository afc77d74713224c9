#include "fixture.h"

#include <QCoreApplication>

namespace keyglide::test {
namespace {

// The process-wide instance; one test, since it is made once per process.
TEST_F(MonitorTest, OneSharedMonitorPerProcessOnceInstalled) {
    EXPECT_THROW(Monitor::shared(), std::logic_error);
    markStarted();
    Settings settings;
    Monitor::install(platform(), &settings, {"keyglide", "--some-flag"});
    EXPECT_THROW(Monitor::install(platform(), &settings, {}), std::logic_error);
    Monitor& monitor = Monitor::shared();
    EXPECT_EQ(&Monitor::shared(), &monitor);
    EXPECT_FALSE(monitor.preview());
    EXPECT_TRUE(monitor.started());
    EXPECT_EQ(monitor.parent(), QCoreApplication::instance());
    // The input source delivers to this instance.
    type("shared ");
    EXPECT_EQ(monitor.counterTotal().words, 1);
    delete &monitor; // before the fakes go
}

TEST(MonitorLaunch, PreviewIsTheLaunchArgument) {
    EXPECT_TRUE(Monitor::previewRequested({"keyglide", "-previewOnly"}));
    EXPECT_FALSE(Monitor::previewRequested({"keyglide"}));
    EXPECT_FALSE(Monitor::previewRequested({"keyglide", "--previewOnly"}));
}

} // namespace
} // namespace keyglide::test
