#include "fixture.h"

#include "history/day_total.h"
#include "history/device_file.h"
#include "monitor/device_sync.h"
#include "platform/settings_keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <filesystem>
#include <fstream>

namespace keyglide::test {
namespace {

namespace fs = std::filesystem;

// Runs the event loop until `done` or `ms` have passed.
template <class F> bool waitFor(F done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return done();
}

const std::string laptop = "a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d";

class DevicesTest : public MonitorTest {
public:
    testsupport::TempDir m_folder;

    // As the preferences leave the settings for the next launch.
    void combine() {
        Settings settings;
        settings.setValue(settings_keys::syncOn, true);
        settings.setValue(settings_keys::syncFolder, QString::fromStdString(m_folder.path()));
        settings.setValue(settings_keys::syncName, QStringLiteral("Desk"));
    }
    std::string ownFile() {
        return m_folder.file(
            history::deviceFileName(m_settings->value(settings_keys::syncDevice).toString().toStdString()));
    }
    // The laptop's file, as its Keyglide writes it, with `words` typed in the current hour.
    void putLaptop(int64_t words) {
        history::DeviceFile file;
        file.device = laptop;
        file.name = "Laptop";
        file.written = 1;
        file.rows[history::bucketKey(platform().clock->now(), "")] =
            glide::Stats(words, 5 * words, 6 * words, 60000);
        history::writeDevice(m_folder.path(), file);
    }
    int64_t today(const glide::Rows& rows) { return todayTotal(rows, platform().clock->now()).words; }
    std::vector<std::string> names() {
        std::vector<std::string> list;
        for (const auto& entry : fs::directory_iterator(m_folder.path()))
            list.push_back(entry.path().filename());
        std::sort(list.begin(), list.end());
        return list;
    }
};

// The file holds what the history holds, is written on quit and only when something changed.
TEST_F(DevicesTest, WritesOnlyItsOwnFileWithTheRowsAndOnlyWhenTheyChanged) {
    markStarted();
    combine();
    putLaptop(3);
    Monitor& m = launch();
    type("hello world ");
    m.quit();
    m.devices()->drain();
    ASSERT_TRUE(fs::exists(ownFile()));
    EXPECT_EQ(names().size(), 2u); // its own and the laptop's, no temporary
    const history::DeviceRead read = history::readDevice(ownFile());
    ASSERT_TRUE(std::holds_alternative<history::DeviceFile>(read));
    const auto& file = std::get<history::DeviceFile>(read);
    EXPECT_EQ(file.rows, m.rows());
    EXPECT_EQ(file.name, "Desk");
    EXPECT_EQ(sumOf(file.rows).words, 2);

    const auto stamp = fs::last_write_time(ownFile());
    const auto inode = fs::status(ownFile()).type();
    m.quit();
    m.devices()->drain();
    EXPECT_EQ(fs::last_write_time(ownFile()), stamp);
    EXPECT_EQ(fs::status(ownFile()).type(), inode);
}

// "All computers" adds the laptop to this computer; turning combining off shows this computer
// again and leaves its rows and the folder's files as they were.
TEST_F(DevicesTest, AllComputersAddsTheOthersAndOffLeavesEverythingLocal) {
    markStarted();
    combine();
    putLaptop(40);
    Monitor& m = launch();
    type("one two three ");
    m.settle(false);
    ASSERT_TRUE(waitFor([&] { return m.devices()->devices() == 1; }));
    EXPECT_EQ(today(*m.shownRows()), 3);
    m.devices()->setAll(true);
    EXPECT_EQ(today(*m.shownRows()), 43);
    // Typing goes on into the sum.
    type("four ");
    m.settle(false);
    EXPECT_EQ(today(*m.shownRows()), 44);

    // A newer file of the laptop replaces the older one in the sum.
    putLaptop(50);
    EXPECT_TRUE(waitFor([&] { return today(*m.shownRows()) == 54; }));

    const glide::Rows local = m.rows();
    m.devices()->setEnabled(false);
    EXPECT_FALSE(m.devices()->all());
    EXPECT_EQ(*m.shownRows(), local);
    EXPECT_EQ(m.rows(), local);
    EXPECT_TRUE(fs::exists(m_folder.file(history::deviceFileName(laptop))));
    EXPECT_TRUE(fs::exists(ownFile()));
}

// A wipe removes this computer's file and never another's.
TEST_F(DevicesTest, AWipeRemovesOnlyItsOwnFile) {
    markStarted();
    combine();
    putLaptop(5);
    Monitor& m = launch();
    type("some words here ");
    m.flush();
    m.quit();
    m.devices()->drain();
    ASSERT_TRUE(fs::exists(ownFile()));
    m.wipe();
    m.devices()->drain();
    EXPECT_FALSE(fs::exists(ownFile()));
    EXPECT_TRUE(fs::exists(m_folder.file(history::deviceFileName(laptop))));
    // Nothing changed since: quitting does not bring the file back.
    m.quit();
    m.devices()->drain();
    EXPECT_FALSE(fs::exists(ownFile()));
}

// While the rows keep changing the file is written once per interval, and not at all when they
// stop; a new name is written at once.
TEST(DeviceSyncTest, WritesAtMostOncePerIntervalAndANameAtOnce) {
    testsupport::TempDir config, folder;
    Settings settings(QString::fromStdString(config.file("Keyglide.conf")));
    settings.setValue(settings_keys::syncOn, true);
    settings.setValue(settings_keys::syncFolder, QString::fromStdString(folder.path()));
    DeviceSync devices(settings, nullptr, 300);
    const std::string path = folder.file(
        history::deviceFileName(settings.value(settings_keys::syncDevice).toString().toStdString()));
    auto rows = std::make_shared<glide::Rows>();
    const std::string key = history::bucketKey(std::chrono::system_clock::now(), "");
    uint64_t revision = 1;
    auto change = [&] {
        (*rows)[key].words += 1;
        devices.setLocal(rows, ++revision);
    };
    auto written = [&] {
        devices.drain();
        const history::DeviceRead read = history::readDevice(path);
        const auto* file = std::get_if<history::DeviceFile>(&read);
        return file && file->rows.count(key) ? file->rows.at(key).words : -1;
    };

    change();
    EXPECT_EQ(written(), 1); // the first rows go at once
    change();
    change();
    EXPECT_EQ(written(), 1);
    EXPECT_TRUE(waitFor([&] { return written() == 3; }, 5000));
    const auto stamp = fs::last_write_time(path);
    waitFor([] { return false; }, 700);
    EXPECT_EQ(fs::last_write_time(path), stamp);

    devices.setName(QStringLiteral("  Travel   laptop "));
    devices.drain();
    const history::DeviceRead read = history::readDevice(path);
    ASSERT_TRUE(std::holds_alternative<history::DeviceFile>(read));
    EXPECT_EQ(std::get<history::DeviceFile>(read).name, "Travel laptop");
}

} // namespace
} // namespace keyglide::test
