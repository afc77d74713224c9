// The rows' parts that keep a row in one block of memory: keys kept in place up to 47 bytes and
// marks up to nine entries, each behaving as the std::string and std::vector it stands for on
// both sides of that limit.
#include <glide/counter.h>
#include <glide/marks.h>
#include <glide/row_key.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using glide::Marks;
using glide::RowKey;
using glide::Rows;

// Texts on both sides of the in-place limit, one per length.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const size_t length : {0, 1, 30, 46, 47, 48, 120}) out.push_back(std::string(length, 'k'));
    out.push_back("2024-03-05|14|3600|1709643600|");
    out.push_back("2024-03-05|14|3600|1709643600|org.gnome.TextEditor");
    out.push_back("2024-03-05|9|3600|1709625600|it's.app");
    return out;
}

TEST(RowKey, HoldsAnyTextAsAStringDoes) {
    for (const std::string& text : texts()) {
        SCOPED_TRACE(text.size());
        const RowKey key(text);
        EXPECT_EQ(key.view(), text);
        EXPECT_EQ(std::string(key), text);
        EXPECT_EQ(key.size(), text.size());
        EXPECT_EQ(key.c_str()[text.size()], '\0') << "terminated";
        EXPECT_STREQ(key.c_str(), text.c_str());
        std::ostringstream printed;
        printed << key;
        EXPECT_EQ(printed.str(), text);

        // Copies and moves between the two forms leave both sides whole.
        for (const std::string& other : texts()) {
            RowKey copy(other);
            copy = key;
            EXPECT_EQ(copy, text);
            RowKey moved(other);
            RowKey source(key);
            moved = std::move(source);
            EXPECT_EQ(moved, text);
            EXPECT_EQ(source, "") << "a moved key is empty";
            RowKey constructed(std::move(moved));
            EXPECT_EQ(constructed, text);
        }
        EXPECT_EQ(std::hash<RowKey>()(key), std::hash<std::string_view>()(text));
    }
}

TEST(RowKey, SortsAndComparesAsItsText) {
    std::vector<std::string> strings = texts();
    strings.push_back("2024-03-05|10|3600|1709629200|");
    strings.push_back("2024-03-05|14|3600|1709643600|foot");
    std::vector<RowKey> keys(strings.begin(), strings.end());
    std::sort(strings.begin(), strings.end());
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(keys.size(), strings.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], strings[i]);
        for (size_t j = 0; j < keys.size(); ++j) {
            EXPECT_EQ(keys[i] < keys[j], strings[i] < strings[j]);
            EXPECT_EQ(keys[i] < strings[j], strings[i] < strings[j]);
            EXPECT_EQ(std::string_view(strings[i]) < keys[j], strings[i] < strings[j]);
            EXPECT_EQ(keys[i] == strings[j].c_str(), i == j);
        }
    }
    const RowKey key("2024-03-05|14|3600|1709643600|org.gnome.TextEditor");
    EXPECT_TRUE(key.starts_with("2024-03-05|"));
    EXPECT_TRUE(key.ends_with("TextEditor"));
    EXPECT_EQ(key.back(), 'r');
    EXPECT_EQ(key.rfind('|'), 29u);
    EXPECT_EQ(key.substr(0, 10), "2024-03-05");
    EXPECT_EQ(key.compare(0, 10, "2024-03-05"), 0);
    EXPECT_EQ(key + "!", std::string(key) + "!");
}

TEST(Rows, FindRowsByAnyTextWithoutMakingAKey) {
    Rows rows;
    for (const std::string& text : texts()) rows[text].words = static_cast<int64_t>(text.size()) + 1;
    std::unordered_set<std::string> seen;
    for (const std::string& text : texts()) {
        SCOPED_TRACE(text.size());
        ASSERT_NE(rows.find(text), rows.end());
        EXPECT_EQ(rows.find(std::string_view(text))->second.words, static_cast<int64_t>(text.size()) + 1);
        EXPECT_EQ(rows.find(text.c_str())->first, text);
        EXPECT_TRUE(rows.contains(text));
        seen.insert(rows.lower_bound(text)->first);
    }
    EXPECT_EQ(seen.size(), rows.size());
    EXPECT_FALSE(rows.contains("2024-03-05|14|3600|1709643600|org"));
    // Iteration in key order, as the texts sort.
    std::vector<std::string> order;
    for (const auto& [key, stats] : rows) order.push_back(key);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(Marks, HoldAnyListAsAVectorDoes) {
    for (const size_t length : {0, 3, 8, 9, 10, 40}) {
        SCOPED_TRACE(length);
        std::vector<int64_t> list(length);
        for (size_t i = 0; i < length; ++i) list[i] = static_cast<int64_t>(i * 7 + 1);
        const Marks marks(list);
        EXPECT_EQ(marks, list);
        EXPECT_EQ(std::vector<int64_t>(marks), list);
        EXPECT_EQ(marks.size(), length);

        for (const size_t otherLength : {0, 9, 12}) {
            Marks copy(otherLength, 5);
            copy = marks;
            EXPECT_EQ(copy, list);
            Marks moved(otherLength, 5);
            Marks source(marks);
            moved = std::move(source);
            EXPECT_EQ(moved, list);
            Marks constructed(std::move(moved));
            EXPECT_EQ(constructed, list);
        }

        // Growing past nine and shrinking back keeps the entries, as a vector's do.
        Marks grown(marks);
        std::vector<int64_t> expected = list;
        for (int64_t v = 100; v < 112; ++v) {
            if (v % 2)
                grown.push_back(v);
            else
                grown.emplace_back(v);
            expected.push_back(v);
        }
        EXPECT_EQ(grown, expected);
        grown.resize(2);
        expected.resize(2);
        EXPECT_EQ(grown, expected);
        grown.resize(11, -1);
        expected.resize(11, -1);
        EXPECT_EQ(grown, expected);
    }
    EXPECT_NE(Marks({1, 2}), Marks({1, 2, 0}));
    Marks assigned;
    assigned = {4, 5, 6};
    EXPECT_EQ(assigned, (std::vector<int64_t>{4, 5, 6}));
}

} // namespace
