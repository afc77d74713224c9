#include "platform/system.h"

#include <glide/zone.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

using namespace keyglide;

namespace {

namespace fs = std::filesystem;

class SystemZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        if (const char* tz = std::getenv("TZ")) m_tz = tz;
        unsetenv("TZ");
    }
    void TearDown() override {
        if (m_tz)
            setenv("TZ", m_tz->c_str(), 1);
        else
            unsetenv("TZ");
    }
    std::string link() const { return m_folder.filePath(QStringLiteral("etc/localtime")).toStdString(); }
    // Points the link at a zone the way timedatectl does: a new link renamed over the old one.
    void pointAt(const std::string& zone) {
        fs::create_directories(fs::path(link()).parent_path());
        const std::string fresh = link() + ".new";
        fs::remove(fresh);
        fs::create_symlink("../usr/share/zoneinfo/" + zone, fresh);
        ASSERT_EQ(std::rename(fresh.c_str(), link().c_str()), 0);
    }
    // The zone as the one-second clock sees it, once the event loop has had up to five seconds to
    // deliver what the folder reported.
    std::string settlesOn(const SystemZone& zone, const std::string& expected) {
        QDeadlineTimer deadline(5000);
        while (zone.current() != expected && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return zone.current();
    }

    int m_argc = 1;
    char m_name[16] = "system_zone";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication m_app{m_argc, m_argv};
    QTemporaryDir m_folder;
    std::optional<std::string> m_tz;
};

TEST_F(SystemZoneTest, TheLinkIsFollowedThroughEveryChangeOfItsFolder) {
    pointAt("Europe/Berlin");
    SystemZone zone(link());
    EXPECT_EQ(zone.current(), "Europe/Berlin");

    pointAt("Asia/Tokyo");
    EXPECT_EQ(settlesOn(zone, "Asia/Tokyo"), "Asia/Tokyo");
    // Removed: the calendar falls back to UTC; made again: followed again.
    fs::remove(link());
    EXPECT_EQ(settlesOn(zone, "UTC"), "UTC");
    fs::create_symlink("/usr/share/zoneinfo/America/New_York", link());
    EXPECT_EQ(settlesOn(zone, "America/New_York"), "America/New_York");

    // TZ, when set, names the zone.
    setenv("TZ", ":Pacific/Auckland", 1);
    EXPECT_EQ(zone.current(), "Pacific/Auckland");
    unsetenv("TZ");
    EXPECT_EQ(zone.current(), "America/New_York");
}

TEST_F(SystemZoneTest, WithoutAFolderToWatchTheLinkIsReadEveryTime) {
    // The folder does not exist yet: nothing can be watched.
    SystemZone zone(link());
    EXPECT_EQ(zone.current(), "UTC");
    pointAt("Europe/Lisbon");
    EXPECT_EQ(zone.current(), "Europe/Lisbon") << "no event loop needed";
}

// The shared calendar and the system's own link: run by the test below in a mount namespace of its
// own, where a folder of the test's stands for /etc.
constexpr const char* ownEtc = "KEYGLIDE_ZONE_TEST_ETC";

// Points /etc/localtime, in the namespace, at `zone` as timedatectl does.
void pointSystemLinkAt(const std::string& zone) {
    fs::remove("/etc/localtime.new");
    fs::create_symlink("/usr/share/zoneinfo/" + zone, "/etc/localtime.new");
    ASSERT_EQ(std::rename("/etc/localtime.new", "/etc/localtime"), 0);
}

TEST(SystemZoneCalendar, InANamespace) {
    if (!std::getenv(ownEtc))
        GTEST_SKIP() << "run by TheCalendarReadsTheSystemLinkOnlyWhenItsWatcherSaysItChanged";
    unsetenv("TZ");
    int argc = 1;
    char name[] = "system_zone";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // A summer noon: two hours ahead of UTC in Berlin, four behind in New York, nine ahead in Tokyo.
    const int64_t noon = 1'748'779'200'000; // 2025-06-01 12:00 UTC
    pointSystemLinkAt("Europe/Berlin");
    {
        SystemZone zone;
        EXPECT_EQ(glide::followSystemZone(), "Europe/Berlin");
        EXPECT_EQ(glide::utcOffset(noon), 7200);

        pointSystemLinkAt("America/New_York");
        // Until the event loop delivers the folder's report, the calendar keeps its zone: it does not
        // read the link at every date.
        EXPECT_EQ(glide::followSystemZone(), "Europe/Berlin");
        QDeadlineTimer deadline(5000);
        while (glide::followSystemZone() != "America/New_York" && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(glide::followSystemZone(), "America/New_York");
        EXPECT_EQ(glide::utcOffset(noon), -14400) << "the C library follows too";
        EXPECT_EQ(zone.current(), "America/New_York");
    }
    // Nobody watches any more: every computation reads the link.
    pointSystemLinkAt("Asia/Tokyo");
    EXPECT_EQ(glide::followSystemZone(), "Asia/Tokyo");
    EXPECT_EQ(glide::utcOffset(noon), 32400);
}

TEST(SystemZoneCalendar, TheCalendarReadsTheSystemLinkOnlyWhenItsWatcherSaysItChanged) {
    if (std::getenv(ownEtc)) GTEST_SKIP();
    ASSERT_TRUE(testsupport::haveProgram("unshare"));
    testsupport::TempDir etc;
    std::string out;
    // A user and mount namespace of its own, where the folder is mounted over /etc.
    const int status = testsupport::run({"unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                                         "mount --bind \"$0\" /etc && exec \"$1\" "
                                         "--gtest_filter=SystemZoneCalendar.InANamespace --gtest_brief=1",
                                         etc.path(), testsupport::selfPath()},
                                        &out, {std::string(ownEtc) + "=1"});
    if (status != 0 && out.find("SystemZoneCalendar") == std::string::npos)
        GTEST_SKIP() << "no mount namespace here: " << out;
    EXPECT_EQ(status, 0) << out;
}

} // namespace
