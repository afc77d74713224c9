#include "fixture.h"

namespace keyglide::test {
namespace {

// The monitor the program makes: the launch arguments decide, and the input source delivers to it.
TEST_F(MonitorTest, TheLaunchArgumentsMakeTheProgramsMonitor) {
    markStarted();
    Settings settings;
    {
        std::unique_ptr<Monitor> monitor =
            Monitor::forLaunch(platform(), &settings, {"keyglide", "--some-flag"});
        EXPECT_FALSE(monitor->preview());
        EXPECT_FALSE(monitor->syntheticAllowed());
        EXPECT_TRUE(monitor->started());
        EXPECT_EQ(monitor->parent(), nullptr) << "owned by whoever made it";
        type("launched ");
        EXPECT_EQ(monitor->counterTotal().words, 1);
    }
    EXPECT_FALSE(m_fake.input.attached()) << "gone with its owner, it lets go of the input";

    std::unique_ptr<Monitor> preview =
        Monitor::forLaunch(platform(), nullptr, {"keyglide", "-previewOnly", "-allowSynthetic"});
    EXPECT_TRUE(preview->preview());
    EXPECT_TRUE(preview->syntheticAllowed());
    EXPECT_FALSE(m_fake.input.attached()) << "a preview observes nothing";
}

TEST(MonitorLaunch, PreviewIsTheLaunchArgument) {
    EXPECT_TRUE(Monitor::previewRequested({"keyglide", "-previewOnly"}));
    EXPECT_FALSE(Monitor::previewRequested({"keyglide"}));
    EXPECT_FALSE(Monitor::previewRequested({"keyglide", "--previewOnly"}));
}

} // namespace
} // namespace keyglide::test
