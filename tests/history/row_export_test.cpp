// The history's rows as CSV and JSON, and a JSON export read back: the columns, quoting, the same
// rows after a round trip, rows of one key summed, and the first bad line of a file that is not
// valid named before anything is taken from it.
#include "history/row_export.h"

#include <gtest/gtest.h>

using namespace keyglide::history;

namespace {

glide::Stats counts(int64_t base) {
    glide::Stats s(base, base * 5, base * 6, base * 1000);
    s.back = base / 2;
    s.forward = 1;
    s.mods = 2;
    s.shortcuts = 3;
    s.symbols = 4;
    for (size_t i = 0; i < 9; ++i) s.marks[i] = static_cast<int64_t>(i);
    return s;
}

const Rows sample{
    {"2024-11-03|1|-14400|1730610000|org.gnome.TextEditor", counts(10)},
    // The repeated hour at the end of daylight saving time, a negative offset, no application.
    {"2024-11-03|1|-18000|1730613600|", counts(20)},
    {"2024-11-04|23|19800|1730741400|=cmd,\"quoted\"", counts(30)},
    {"2024-11-04|9|3600|1730707200|über-app", counts(40)},
};

TEST(RowExport, CsvHasAColumnPerPartAndCounter) {
    const std::string csv = csvOf(sample);
    const std::string header =
        "day,hour,offset,start,app,words,chars,keys,ms,back,forward,mods,shortcuts,symbols,"
        "period,comma,question,exclamation,colon,semicolon,apostrophe,hyphen,other\n";
    ASSERT_EQ(csv.substr(0, header.size()), header);
    EXPECT_NE(csv.find("\n2024-11-03,1,-14400,1730610000,org.gnome.TextEditor,10,50,60,10000,5,1,2,3,4,0,1,2,"
                       "3,4,5,6,7,8\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\n2024-11-03,1,-18000,1730613600,,20,"), std::string::npos) << csv;
    // Quoted as CSV quotes, and not taken for a formula by a spreadsheet.
    EXPECT_NE(csv.find("\n2024-11-04,23,19800,1730741400,\"'=cmd,\"\"quoted\"\"\",30,"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\n2024-11-04,9,3600,1730707200,über-app,40,"), std::string::npos) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5);
}

TEST(RowExport, JsonReadsBackAsTheSameRows) {
    const std::string json = jsonOf(sample);
    EXPECT_EQ(json.substr(0, json.find('\n')), "{\"keyglide\":\"hours\",\"version\":1,\"rows\":[");
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 6) << "one row per line";
    EXPECT_EQ(parseJsonExport(json), sample);
    EXPECT_EQ(parseJsonExport(jsonOf({})), Rows{});
}

TEST(RowExport, RowsOfOneKeyAreSummed) {
    const std::string row =
        "{\"day\":\"2025-03-05\",\"hour\":9,\"offset\":0,\"start\":1741165200,\"app\":\"a\","
        "\"words\":1,\"chars\":5,\"keys\":6,\"ms\":100,\"back\":0,\"forward\":0,\"mods\":0,"
        "\"shortcuts\":0,\"symbols\":0,\"marks\":[1,0,0,0,0,0,0,0,0]}";
    const Rows rows =
        parseJsonExport("{\"keyglide\":\"hours\",\"version\":1,\"rows\":[\n" + row + ",\n" + row + "\n]}");
    ASSERT_EQ(rows.size(), 1u);
    const glide::Stats& sum = rows.at("2025-03-05|9|0|1741165200|a");
    EXPECT_EQ(sum.words, 2);
    EXPECT_EQ(sum.ms, 200);
    EXPECT_EQ(sum.marks[0], 2);

    Rows into{{"2025-03-05|9|0|1741165200|a", sum}};
    addRows(into, rows);
    EXPECT_EQ(into.begin()->second.keys, 24);
}

TEST(RowExport, TheFirstBadLineIsNamed) {
    // Line 3 of each file is the one at fault; line 2 is a good row.
    const std::string good = jsonOf({{"2025-03-05|9|0|1741165200|a", counts(1)}});
    const std::string head = good.substr(0, good.find('\n') + 1);
    const std::string row = good.substr(head.size(), good.rfind("\n]}") - head.size());
    const auto fileWith = [&](const std::string& bad) { return head + row + ",\n" + bad + "\n]}\n"; };
    const auto changed = [&](const std::string& from, const std::string& to) {
        std::string r = row;
        r.replace(r.find(from), from.size(), to);
        return fileWith(r);
    };
    struct Case {
        const char* name;
        std::string file;
        size_t line;
        const char* says;
    };
    const Case cases[] = {
        {"hour 24", changed("\"hour\":9", "\"hour\":24"), 3, "\"hour\""},
        {"hour as text", changed("\"hour\":9", "\"hour\":\"9\""), 3, "\"hour\""},
        {"no such day", changed("2025-03-05", "2025-02-30"), 3, "\"day\""},
        {"a day in another form", changed("2025-03-05", "5.3.2025"), 3, "\"day\""},
        {"a negative count", changed("\"words\":1", "\"words\":-1"), 3, "\"words\""},
        {"a fraction", changed("\"keys\":6", "\"keys\":6.5"), 3, "\"keys\""},
        {"a count beyond any typing", changed("\"ms\":1000", "\"ms\":99999999999999999999"), 3, "\"ms\""},
        {"a missing counter", changed(",\"symbols\":4", ""), 3, "\"symbols\""},
        {"eight marks", changed("[0,1,2,3,4,5,6,7,8]", "[0,1,2,3,4,5,6,7]"), 3, "\"marks\""},
        {"a bar in the app", changed("\"app\":\"a\"", "\"app\":\"a|b\""), 3, "\"app\""},
        {"an unknown column", changed("\"day\"", "\"title\":\"secret\",\"day\""), 3, "\"title\""},
        {"a row that is no object", fileWith("[1,2]"), 3, "not an object"},
        {"broken JSON", fileWith("{\"day\":"), 4, "not JSON"},
        {"no export", "{\"rows\":[]}", 1, "no Keyglide export"},
        {"another version", "{\"keyglide\":\"hours\",\"version\":2,\"rows\":[]}", 1, "version 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            parseJsonExport(c.file);
            ADD_FAILURE() << "accepted";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.line(), c.line) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

TEST(RowExport, SumsThatDoNotFitChangeNothing) {
    glide::Stats big;
    big.keys = std::numeric_limits<int64_t>::max() - 1;
    Rows into{{"2025-03-05|9|0|1741165200|a", big}, {"2025-03-05|10|0|1741168800|a", counts(1)}};
    const Rows before = into;
    const Rows added{{"2025-03-05|10|0|1741168800|a", counts(1)}, {"2025-03-05|9|0|1741165200|a", counts(1)}};
    EXPECT_THROW(addRows(into, added), std::overflow_error);
    EXPECT_EQ(into, before);
}

} // namespace
