#include <glide/release.h>

#include <gtest/gtest.h>

#include "support.h"

namespace {

using glide::DecodingError;
using glide::Release;
using glide::URLError;

enum class Outcome { release, none, decoding, cannotParse };

std::string manifest(const std::string& version, const std::string& build) {
    return R"({"version":)" + version + R"(,"build":)" + build + "}";
}

TEST(Release, LatestJudgesTheManifest) {
    struct Row {
        const char* name;
        std::string data;
        int64_t installed;
        Outcome outcome;
    };
    const Row rows[] = {
        {"newer build", manifest(R"("1.2.3")", "42"), 41, Outcome::release},
        {"same build", manifest(R"("1.2.3")", "42"), 42, Outcome::none},
        {"older build", manifest(R"("1.2.3")", "42"), 43, Outcome::none},
        {"all zero version", manifest(R"("0.0.0")", "1"), 0, Outcome::release},
        {"four digits each", manifest(R"("9999.9999.9999")", "7"), 6, Outcome::release},
        {"installed below zero", manifest(R"("1.0.0")", "1"), -3, Outcome::release},
        {"largest build", manifest(R"("1.0.0")", "9223372036854775807"), 0, Outcome::release},
        {"extra keys ignored", R"({"notes":"x","version":"1.2.3","size":{"a":[1]},"build":42})", 41,
         Outcome::release},
        // A bad version is reported before the build is compared, however new the installed one.
        {"two components", manifest(R"("1.2")", "42"), 100, Outcome::cannotParse},
        {"four components", manifest(R"("1.2.3.4")", "42"), 100, Outcome::cannotParse},
        {"leading letter", manifest(R"("v1.2.3")", "42"), 100, Outcome::cannotParse},
        {"trailing blank", manifest(R"("1.2.3 ")", "42"), 100, Outcome::cannotParse},
        {"leading blank", manifest(R"(" 1.2.3")", "42"), 100, Outcome::cannotParse},
        {"trailing line feed", manifest(R"("1.2.3\n")", "42"), 100, Outcome::cannotParse},
        {"trailing NUL", manifest(R"("1.2.3\u0000")", "42"), 100, Outcome::cannotParse},
        {"five-digit component", manifest(R"("12345.1.1")", "42"), 100, Outcome::cannotParse},
        {"empty component", manifest(R"("1..3")", "42"), 100, Outcome::cannotParse},
        {"empty version", manifest(R"("")", "42"), 100, Outcome::cannotParse},
        {"digits of another script", manifest(R"("١.٢.٣")", "42"), 100, Outcome::cannotParse},
        {"pre-release suffix", manifest(R"("1.2.3-beta")", "42"), 1, Outcome::cannotParse},
        {"build zero", manifest(R"("1.2.3")", "0"), 10, Outcome::cannotParse},
        {"negative build", manifest(R"("1.2.3")", "-5"), 10, Outcome::cannotParse},
        // Decoding comes first of all.
        {"not JSON", "<html>404</html>", 1, Outcome::decoding},
        {"empty body", "", 1, Outcome::decoding},
        {"truncated", R"({"version":"1.2.3","build":4)", 1, Outcome::decoding},
        {"an array", R"(["1.2.3",42])", 1, Outcome::decoding},
        {"no version", R"({"build":42})", 1, Outcome::decoding},
        {"no build", R"({"version":"1.2.3"})", 1, Outcome::decoding},
        {"version as a number", manifest("1.2", "42"), 1, Outcome::decoding},
        {"null version", manifest("null", "42"), 1, Outcome::decoding},
        {"build as text", manifest(R"("1.2.3")", R"("42")"), 1, Outcome::decoding},
        {"build with a fraction", manifest(R"("1.2.3")", "4.5"), 1, Outcome::decoding},
        {"build beyond 64 bits", manifest(R"("1.2.3")", "9223372036854775808"), 1, Outcome::decoding},
        {"bad version and mistyped build", manifest(R"("x")", R"("42")"), 1, Outcome::decoding},
        {"version that is not UTF-8", manifest("\"1.2.\xff\"", "42"), 1, Outcome::decoding},
        {"deeply nested arrays", std::string(100000, '[') + std::string(100000, ']'), 1, Outcome::decoding},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        switch (row.outcome) {
        case Outcome::release: {
            auto got = Release::latest(row.data, row.installed);
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, Release::fromJSON(row.data));
            break;
        }
        case Outcome::none:
            EXPECT_EQ(Release::latest(row.data, row.installed), std::nullopt);
            break;
        case Outcome::decoding:
            EXPECT_THROW(Release::latest(row.data, row.installed), DecodingError);
            break;
        case Outcome::cannotParse:
            try {
                Release::latest(row.data, row.installed);
                ADD_FAILURE() << "no error";
            } catch (const URLError& e) {
                EXPECT_EQ(e.code(), URLError::cannotParseResponse);
            }
            break;
        }
    }
}

TEST(Release, PublishedManifestAnnouncesItsBuild) {
    const std::string data = testsupport::readFile(testsupport::dataPath("release_manifest.json"));
    EXPECT_EQ(Release::latest(data, 56), (Release{"1.4.2", 57}));
    EXPECT_EQ(Release::latest(data, 57), std::nullopt);
}

TEST(Release, JsonFormAndEquality) {
    const Release r{"1.4.2", 57};
    EXPECT_EQ(r.toJSON(), R"({"version":"1.4.2","build":57})");
    EXPECT_EQ(Release::fromJSON(r.toJSON()), r);
    EXPECT_NE(r, (Release{"1.4.2", 58}));
    EXPECT_NE(r, (Release{"1.4.3", 57}));
}

} // namespace
