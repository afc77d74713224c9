#include <glide/zone.h>

#include <gtest/gtest.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "support.h"

namespace {

std::string icuDefaultZone() {
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    zone->getID(id);
    std::string out;
    id.toUTF8String(out);
    return out;
}

TEST(Zone, IdComesFromTzInItsSeveralSpellings) {
    struct Row {
        const char* tz;
        const char* id;
    };
    const Row rows[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":Asia/Kolkata", "Asia/Kolkata"},
        {"/usr/share/zoneinfo/America/New_York", "America/New_York"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tz);
        testsupport::ScopedEnv tz("TZ", row.tz);
        EXPECT_EQ(glide::currentZoneId(), row.id);
    }
}

TEST(Zone, FollowingAChangeOfTzMovesIcuDefault) {
    {
        testsupport::ScopedEnv tz("TZ", "America/New_York");
        EXPECT_EQ(glide::followSystemZone(), "America/New_York");
        EXPECT_EQ(icuDefaultZone(), "America/New_York");
    }
    testsupport::ScopedEnv tz("TZ", "Asia/Kolkata");
    EXPECT_EQ(glide::followSystemZone(), "Asia/Kolkata");
    EXPECT_EQ(icuDefaultZone(), "Asia/Kolkata");
}

} // namespace
