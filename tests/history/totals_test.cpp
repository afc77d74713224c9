#include "history/totals.h"

#include <glide/errors.h>

#include <gtest/gtest.h>

#include <limits>

namespace history = keyglide::history;

namespace {

// The scanner must give what the full decoder gives, for the compact form and for everything else.
TEST(Totals, DecodeAgreesWithTheFullDecoder) {
    glide::Stats typical(312, 1804, 2177, 245000);
    typical.back = 91;
    typical.forward = 3;
    typical.mods = 140;
    typical.shortcuts = 22;
    typical.symbols = 5;
    typical.marks = {40, 31, 2, 1, 4, 0, 9, 12, 7};
    glide::Stats extremes(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(), -1, 0);
    extremes.marks = {-5, 0, 10, 100, 1000000, 9, 8, 7, 6};

    const std::string compact = typical.toJSON();
    auto edited = [&](std::string_view from, std::string_view to) {
        std::string text = compact;
        return text.replace(text.find(from), from.size(), to);
    };
    struct Row {
        const char* name;
        std::string text;
    };
    const Row rows[] = {
        {"compact", compact},
        {"zero record", glide::Stats().toJSON()},
        {"extremes", extremes.toJSON()},
        {"spaces", edited(",\"chars\":", ", \"chars\" : ")},
        {"trailing newline", compact + "\n"},
        {"keys in another order",
         "{\"chars\":1,\"words\":2,\"keys\":3,\"ms\":4,\"back\":5,\"forward\":6,\"mods\":7,"
         "\"shortcuts\":8,\"symbols\":9,\"marks\":[0,0,0,0,0,0,0,0,0]}"},
        {"an extra key", edited("{", "{\"extra\":[1],")},
        {"three marks", edited("[40,31,2,1,4,0,9,12,7]", "[1,2,3]")},
        {"ten marks", edited("[40,31,2,1,4,0,9,12,7]", "[1,2,3,4,5,6,7,8,9,10]")},
        {"minus zero", edited(":312,", ":-0,")},
        {"leading zero", edited(":312,", ":0312,")},
        {"a fraction", edited(":312,", ":312.0,")},
        {"an exponent", edited(":312,", ":3e2,")},
        {"just past the top", edited(":312,", ":9223372036854775808,")},
        {"just past the bottom", edited(":312,", ":-9223372036854775809,")},
        {"far too long", edited(":312,", ":123456789012345678901234567890,")},
        {"a text counter", edited(":312,", ":\"312\",")},
        {"a missing counter", edited(",\"symbols\":5", "")},
        {"marks not a list", edited("[40,31,2,1,4,0,9,12,7]", "7")},
        {"cut short", compact.substr(0, compact.size() - 1)},
        {"something after", compact + "x"},
        {"empty", ""},
        {"not JSON", "words: 312"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::optional<glide::Stats> expected;
        try {
            expected = glide::Stats::fromJSON(row.text);
        } catch (const glide::DecodingError&) {
        }
        if (expected)
            EXPECT_EQ(history::decodeTotals(row.text), *expected);
        else
            EXPECT_THROW(history::decodeTotals(row.text), glide::DecodingError);
    }
    EXPECT_EQ(history::decodeTotals(compact), typical);
    EXPECT_EQ(history::decodeTotals(extremes.toJSON()), extremes);
}

} // namespace
