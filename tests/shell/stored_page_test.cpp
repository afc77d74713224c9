// "What is stored": the table shows exactly the rows the database file holds for the day (read
// back here with sqlite3 itself), deleting a day or an application asks once, naming what goes,
// and takes it out of the file through the monitor; the export is the file's rows.

#include "shell/stored_page.h"

#include "history/history.h"
#include "history/row_export.h"
#include "platform/settings_keys.h"
#include "ui/texts.h"

#include <fixture.h>

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <set>

using namespace keyglide;
using namespace keyglide::test;

namespace {

using Line = std::vector<std::string>;

class StoredPageTest : public MonitorTest {
protected:
    StoredPageTest() { setSystemLanguagesForTesting(QStringList{QStringLiteral("en")}); }
    ~StoredPageTest() override { setSystemLanguagesForTesting(std::nullopt); }

    // Rows of two days and two applications, in the database before the program starts.
    void storeRows() {
        glide::Rows rows;
        const auto put = [&](int day, int hour, const std::string& app, int64_t words) {
            glide::Stats stats(words, words * 5, words * 6, words * 1000);
            stats.back = 3;
            stats.marks[1] = 2;
            rows[history::bucketKey(local(2024, 3, day, hour, 15, 0), app)] = stats;
        };
        put(4, 9, "org.gnome.TextEditor", 100);
        put(4, 10, "kitty", 40);
        put(5, 9, "org.gnome.TextEditor", 70);
        put(5, 11, "kitty", 20);
        put(5, 12, "kitty's \"shell\"", 5);
        history::History store;
        store.load();
        store.save(rows);
    }

    // The day's rows as the file holds them, read with sqlite3 and taken apart here: hour, offset,
    // app, then each counter of the stored JSON in its order.
    std::set<Line> fileRows(const std::string& day) {
        if (m_monitor && m_monitor->history()) m_monitor->history()->drain();
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(dataFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* select = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT bucket,totals FROM hours", -1, &select, nullptr), SQLITE_OK);
        std::set<Line> lines;
        while (sqlite3_step(select) == SQLITE_ROW) {
            const std::string bucket = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            if (bucket.rfind(day + "|", 0) != 0) continue;
            Line parts;
            size_t from = 0;
            for (size_t bar; (bar = bucket.find('|', from)) != std::string::npos; from = bar + 1)
                parts.push_back(bucket.substr(from, bar - from));
            parts.push_back(bucket.substr(from));
            const auto totals =
                nlohmann::ordered_json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
            Line line{parts[1], parts[2], parts[4]};
            for (const auto& [name, value] : totals.items()) {
                if (name != "marks") {
                    line.push_back(value.dump());
                    continue;
                }
                std::string marks;
                for (const auto& mark : value) marks += (marks.empty() ? "" : " ") + mark.dump();
                line.push_back(marks);
            }
            lines.insert(line);
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        return lines;
    }

    static std::set<Line> tableRows(const StoredPage& page) {
        std::set<Line> lines;
        for (int r = 0; r < page.table()->rowCount(); ++r) {
            Line line;
            for (int c = 0; c < page.table()->columnCount(); ++c)
                line.push_back(page.table()->item(r, c)->text().toStdString());
            lines.insert(line);
        }
        return lines;
    }

    static void answer(StoredPage& page, bool confirm) {
        QMessageBox* box = page.dialog();
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons())
            if ((box->buttonRole(button) == QMessageBox::DestructiveRole) == confirm) {
                button->click();
                return;
            }
    }
};

TEST_F(StoredPageTest, ShowsTheDayExactlyAsTheFileHoldsIt) {
    markStarted();
    Settings().setValue(settings_keys::apps, true);
    storeRows();
    Monitor& m = launch();
    // Typed now and not saved yet: the page has the monitor save it first.
    type("typed now ");
    StoredPage page(m);
    EXPECT_EQ(page.day(), "2024-03-05") << "the newest day first";
    EXPECT_EQ(page.table()->columnCount(), 13);
    EXPECT_EQ(page.table()->horizontalHeaderItem(2)->text(), QStringLiteral("app"));
    const std::set<Line> shown = tableRows(page);
    EXPECT_EQ(shown, fileRows("2024-03-05"));
    EXPECT_EQ(shown.size(), 4u) << "three stored rows and the hour typed in now";
    std::vector<QString> hours;
    for (int r = 0; r < page.table()->rowCount(); ++r) hours.push_back(page.table()->item(r, 0)->text());
    EXPECT_EQ(hours, (std::vector<QString>{"9", "11", "12", "14"})) << "in the order of the hours";
    EXPECT_TRUE(shown.count(Line{"12", "3600", "kitty's \"shell\"", "5", "25", "30", "5000", "3", "0", "0",
                                 "0", "0", "0 2 0 0 0 0 0 0 0"}))
        << "an id with quotes as it is";

    page.chooseDay("2024-03-04");
    EXPECT_EQ(tableRows(page), fileRows("2024-03-04"));
    EXPECT_EQ(page.table()->rowCount(), 2);
}

TEST_F(StoredPageTest, DeletingADayOrAnAppAsksOnceNamingWhatGoes) {
    markStarted();
    Settings().setValue(settings_keys::apps, true);
    storeRows();
    Monitor& m = launch();
    StoredPage page(m);
    page.chooseDay("2024-03-04");

    page.askDeleteDay();
    ASSERT_NE(page.dialog(), nullptr);
    EXPECT_NE(page.dialog()->text().indexOf(QStringLiteral("Mar 4, 2024")), -1)
        << page.dialog()->text().toStdString();
    EXPECT_NE(page.dialog()->informativeText().indexOf(QStringLiteral("2 hours")), -1)
        << page.dialog()->informativeText().toStdString();
    answer(page, false);
    EXPECT_EQ(fileRows("2024-03-04").size(), 2u) << "cancelled: nothing goes";

    page.askDeleteDay();
    answer(page, true);
    EXPECT_TRUE(fileRows("2024-03-04").empty());
    EXPECT_EQ(fileRows("2024-03-05").size(), 3u) << "the other day stays";
    EXPECT_EQ(page.day(), "2024-03-05") << "the page moves to a day that is there";
    EXPECT_EQ(m.rows().size(), 3u);

    auto* apps = page.findChild<QComboBox*>(QStringLiteral("deleteAppChoice"));
    ASSERT_NE(apps, nullptr);
    apps->setCurrentIndex(apps->findData(QStringLiteral("kitty")));
    page.askDeleteApp();
    EXPECT_NE(page.dialog()->text().indexOf(QStringLiteral("kitty")), -1);
    EXPECT_NE(page.dialog()->informativeText().indexOf(QStringLiteral("1 hour over 1 day")), -1)
        << page.dialog()->informativeText().toStdString();
    answer(page, true);
    const std::set<Line> left = fileRows("2024-03-05");
    ASSERT_EQ(left.size(), 2u);
    for (const Line& line : left) EXPECT_NE(line[2], "kitty");

    // A later launch finds the same: the rows went from the file, not only from the view.
    Monitor& again = relaunch();
    EXPECT_EQ(again.rows().size(), 2u);
}

TEST_F(StoredPageTest, ExportsTheFileRowsAndWritesThemWhole) {
    markStarted();
    Settings().setValue(settings_keys::apps, true);
    storeRows();
    Monitor& m = launch();
    StoredPage page(m);
    const glide::Rows all = stored();
    EXPECT_EQ(history::parseJsonExport(page.exportBytes(ExportFormat::json, std::nullopt).toStdString()),
              all);
    const glide::Rows one = history::parseJsonExport(
        page.exportBytes(ExportFormat::json, std::pair(QDate(2024, 3, 4), QDate(2024, 3, 4))).toStdString());
    EXPECT_EQ(one.size(), 2u);
    EXPECT_EQ(page.exportBytes(ExportFormat::csv, std::nullopt).count('\n'), 6) << "a header and five rows";

    const std::string path = m_data.path() + "/export.csv";
    QString error;
    ASSERT_TRUE(saveExport(QString::fromStdString(path), "a,b\n", &error)) << error.toStdString();
    EXPECT_EQ(testsupport::readFile(path), "a,b\n");
    EXPECT_FALSE(saveExport(QString::fromStdString(m_data.path() + "/missing/export.csv"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

namespace {

TEST_F(StoredPageTest, ADayDeletedWhileTypingLosesWhatWasCountedInItAndCountsOn) {
    markStarted();
    Settings().setValue(settings_keys::apps, true);
    storeRows();
    Monitor& m = launch();
    type("counted but not saved ");
    EXPECT_EQ(m.removeDay("2024-03-05"), 4u) << "three stored hours and the one typed in";
    for (const auto& [key, stats] : stored()) EXPECT_NE(history::BucketKey::dayOf(key), "2024-03-05") << key;
    EXPECT_EQ(stored().size(), 2u) << "the other day stays";

    type("and on ");
    m.flush();
    const glide::Rows after = stored();
    EXPECT_EQ(after.size(), 3u);
    EXPECT_EQ(sumOf(after, "2024-03-05").words, 2) << "only what was typed after";
    EXPECT_EQ(m.removeApp("kitty"), 1u);
    EXPECT_EQ(stored().size(), 2u);
}

} // namespace
