// `keyglide export` and `keyglide import`, run as the program: an export imported into an empty
// history gives the same rows, a second import adds the counts, a file with a bad line changes
// nothing and says which line, and an import while the program runs is refused.

#include "history/history.h"

#include <support.h>

#include <QLockFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace keyglide;

namespace {

class HistoryCommands : public testing::Test {
protected:
    HistoryCommands() {
        ::chmod(m_runtime.path().c_str(), 0700);
        m_rows = {
            {"2025-03-04|22|3600|1741122000|org.gnome.TextEditor", counts(12)},
            {"2025-03-05|9|3600|1741161600|org.gnome.TextEditor", counts(100)},
            {"2025-03-05|9|3600|1741161600|kitty", counts(40)},
            {"2025-03-05|10|3600|1741165200|", counts(7)},
        };
    }

    static glide::Stats counts(int64_t words) {
        glide::Stats s(words, words * 5, words * 6, words * 1100);
        s.back = words / 3;
        s.forward = 1;
        s.marks[0] = words / 10;
        return s;
    }

    std::vector<std::string> env(const testsupport::TempDir& data) const {
        return {"XDG_DATA_HOME=" + data.path(), "XDG_RUNTIME_DIR=" + m_runtime.path(),
                "QT_QPA_PLATFORM=offscreen"};
    }
    // Status, and standard output then standard error.
    int keyglide(const std::string& arguments, const testsupport::TempDir& data, std::string* out) const {
        return testsupport::run({"sh", "-c", "exec \"$0\" " + arguments + " 2>&1", KEYGLIDE_BINARY}, out,
                                env(data));
    }
    static glide::Rows rowsIn(const testsupport::TempDir& data) {
        history::History store;
        return store.load(data.path() + "/Keyglide");
    }
    static void store(const testsupport::TempDir& data, const glide::Rows& rows) {
        history::History history;
        history.load(data.path() + "/Keyglide");
        history.save(rows);
    }

    testsupport::TempDir m_runtime;
    testsupport::TempDir m_from, m_to;
    glide::Rows m_rows;
};

TEST_F(HistoryCommands, ExportImportedIntoAnEmptyHistoryGivesTheSameRows) {
    store(m_from, m_rows);
    std::string json;
    ASSERT_EQ(keyglide("export --format json", m_from, &json), 0) << json;
    const std::string file = m_to.path() + "/history.json";
    testsupport::writeFile(file, json);

    std::string said;
    ASSERT_EQ(keyglide("import " + file, m_to, &said), 0) << said;
    EXPECT_EQ(rowsIn(m_to), m_rows);

    // Again: every count of every hour is added to.
    ASSERT_EQ(keyglide("import " + file, m_to, &said), 0) << said;
    for (const auto& [key, stats] : rowsIn(m_to)) {
        SCOPED_TRACE(key);
        EXPECT_EQ(stats, m_rows.at(key) + m_rows.at(key));
    }

    std::string csv;
    ASSERT_EQ(keyglide("export --format csv --from 2025-03-05 --to 2025-03-05", m_from, &csv), 0) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4) << "a header and the three rows of the day\n"
                                                           << csv;
    EXPECT_EQ(csv.find("2025-03-04"), std::string::npos) << csv;
}

TEST_F(HistoryCommands, AMalformedFileChangesNothing) {
    store(m_to, m_rows);
    const std::string before = testsupport::readFile(m_to.path() + "/Keyglide/hours.sqlite");
    std::string json;
    store(m_from, m_rows);
    ASSERT_EQ(keyglide("export --format json", m_from, &json), 0);
    // The third row's hour is no hour; the rows before it are fine.
    size_t at = 0;
    for (int line = 0; line < 3; ++line) at = json.find('\n', at) + 1;
    const size_t hour = json.find("\"hour\":", at);
    json.replace(hour, json.find(',', hour) - hour, "\"hour\":25");
    const std::string file = m_from.path() + "/bad.json";
    testsupport::writeFile(file, json);

    std::string said;
    EXPECT_EQ(keyglide("import " + file, m_to, &said), 1);
    EXPECT_NE(said.find("line 4"), std::string::npos) << said;
    EXPECT_NE(said.find("nothing was imported"), std::string::npos) << said;
    EXPECT_EQ(testsupport::readFile(m_to.path() + "/Keyglide/hours.sqlite"), before);
    EXPECT_EQ(rowsIn(m_to), m_rows);

    EXPECT_EQ(keyglide("import " + m_from.path() + "/missing.json", m_to, &said), 1) << said;
    EXPECT_EQ(keyglide("import", m_to, &said), 2) << said;
    EXPECT_EQ(keyglide("export --format xml", m_to, &said), 2) << said;
    EXPECT_EQ(keyglide("export --format csv --from 2025-02-30", m_to, &said), 2) << said;
    EXPECT_EQ(keyglide("export --format csv --from 2025-03-06 --to 2025-03-05", m_to, &said), 2) << said;
}

TEST_F(HistoryCommands, ImportIsRefusedWhileTheProgramRuns) {
    store(m_from, m_rows);
    std::string json;
    ASSERT_EQ(keyglide("export --format json", m_from, &json), 0);
    const std::string file = m_from.path() + "/history.json";
    testsupport::writeFile(file, json);

    // The running program's instance lock, held by this live process.
    ASSERT_EQ(::mkdir((m_runtime.path() + "/app.keyglide.Keyglide").c_str(), 0700), 0);
    QLockFile running(QString::fromStdString(m_runtime.path() + "/app.keyglide.Keyglide/instance.lock"));
    ASSERT_TRUE(running.tryLock(0));
    std::string said;
    EXPECT_EQ(keyglide("import " + file, m_to, &said), 1);
    EXPECT_NE(said.find("Keyglide is running"), std::string::npos) << said;
    EXPECT_TRUE(rowsIn(m_to).empty());
    // Export only reads, and works meanwhile.
    EXPECT_EQ(keyglide("export --format csv", m_from, &said), 0) << said;

    running.unlock();
    EXPECT_EQ(keyglide("import " + file, m_to, &said), 0) << said;
    EXPECT_EQ(rowsIn(m_to), m_rows);
}

} // namespace
