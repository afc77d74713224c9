// The dashboard's update banner against a local HTTPS server: shown for a newer build, hidden for
// that build once closed, and shown again for the next one.

#include "shell/dashboard.h"

#include "manifest_server.h"
#include "monitor/monitor.h"
#include "platform/settings.h"
#include "testing/fakes.h"
#include "ui/texts.h"
#include "updates/updates.h"

#include <qt_support.h>
#include <support.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>

using namespace keyglide;

namespace {

const int64_t installed = Updates::installedBuild().value();

TEST(UpdateBanner, ClosedForOneBuildItReturnsForTheNext) {
    testsupport::TempDir home;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", home.file("config")};
    testsupport::ScopedEnv data{"XDG_DATA_HOME", home.file("data")};
    Settings settings(QString::fromStdString(home.file("config/Keyglide/Keyglide.conf")));
    settings.setValue(settings_keys::started, true);
    FakePlatform fake;
    Monitor monitor(fake.platform(), &settings, false);
    testsupport::ManifestServer server;
    Updates updates(&settings, fake.clock, false, server.base("site"));
    updates.setExtraCaCertificates(testsupport::testCertificates().trusted());

    auto check = [&](int64_t build) {
        server.serve("site", {{"status", 200},
                              {"body", testsupport::manifest("9.9." + QString::number(build), build)}});
        updates.check(true);
        return testsupport::waitFor([&] { return !updates.checking(); }, 10000);
    };

    auto dashboard = std::make_unique<Dashboard>(monitor, updates, settings, fake.clock);
    UpdateBanner* banner = dashboard->banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisibleTo(dashboard.get())) << "nothing newer known yet";

    ASSERT_TRUE(check(installed + 57));
    ASSERT_TRUE(updates.latest());
    EXPECT_TRUE(banner->isVisibleTo(dashboard.get()));
    EXPECT_EQ(banner->link()->accessibleName(),
              localized("getVersion") + " 9.9." + QString::number(installed + 57));
    EXPECT_TRUE(banner->link()->text().contains(updates.downloadUrl().toString()));
    EXPECT_EQ(banner->closeButton()->accessibleName(), localized("close"));

    banner->closeButton()->click();
    EXPECT_EQ(settings.integer(settings_keys::dismissedBuild), installed + 57);
    EXPECT_FALSE(banner->isVisibleTo(dashboard.get()));

    ASSERT_TRUE(check(installed + 57));
    dashboard = std::make_unique<Dashboard>(monitor, updates, settings, fake.clock);
    EXPECT_FALSE(dashboard->banner()->isVisibleTo(dashboard.get())) << "the same build stays closed";

    ASSERT_TRUE(check(installed + 58));
    EXPECT_TRUE(dashboard->banner()->isVisibleTo(dashboard.get())) << "the next build shows again";
}

} // namespace
