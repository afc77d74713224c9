// Two computers' homes on this machine, each with its Monitor and its own Syncthing (loopback only,
// no discovery, no relays, each knowing the other's id), sharing one folder: what is typed on one
// reaches the other's "all computers" figure; a file cut off by a killed transfer and a conflict
// copy are never summed.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e_util.h"
#include "history/day_total.h"
#include "history/device_file.h"
#include "monitor/device_sync.h"
#include "monitor/monitor.h"
#include "platform/settings_keys.h"

using namespace keyglide;
namespace fs = std::filesystem;
using testsupport::waitFor;

namespace {

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// One computer: its XDG tree, its settings, its synced folder and its Syncthing.
struct Computer {
    testsupport::TempDir config, data, folder, syncthing;
    Settings settings{QString::fromStdString(config.file("Keyglide/Keyglide.conf"))};
    int port = freePort();
    int gui = freePort();
    std::string id;
    std::optional<testsupport::Process> process;

    Computer() {
        EXPECT_EQ(testsupport::run({"syncthing", "generate", "--home=" + syncthing.path(),
                                    "--no-default-folder", "--skip-port-probing"}),
                  0);
        EXPECT_EQ(testsupport::run({"syncthing", "serve", "--home=" + syncthing.path(), "--device-id"}, &id),
                  0);
        while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back()))) id.pop_back();
        fs::create_directory(folder.file(".stfolder"));
    }

    // The configuration, written whole: this device, the peer at its loopback address, the shared
    // folder watched with a delay of one second, nothing announced, relayed or reported.
    void configure(const Computer& peer, int receiveKbps) {
        std::ofstream(syncthing.file("config.xml"))
            << "<configuration version=\"36\">\n"
            << "  <folder id=\"keyglide\" label=\"Keyglide\" path=\"" << folder.path()
            << "\" type=\"sendreceive\" rescanIntervalS=\"3600\" fsWatcherEnabled=\"true\" "
               "fsWatcherDelayS=\"1\">\n"
            << "    <device id=\"" << id << "\"></device>\n    <device id=\"" << peer.id << "\"></device>\n"
            << "  </folder>\n"
            << "  <device id=\"" << id << "\" name=\"self\"><address>dynamic</address></device>\n"
            << "  <device id=\"" << peer.id << "\" name=\"peer\"><address>tcp://127.0.0.1:" << peer.port
            << "</address></device>\n"
            << "  <gui enabled=\"true\" tls=\"false\"><address>127.0.0.1:" << gui
            << "</address><apikey>keyglide-test</apikey></gui>\n"
            << "  <options>\n"
            << "    <listenAddress>tcp://127.0.0.1:" << port << "</listenAddress>\n"
            << "    <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
            << "    <localAnnounceEnabled>false</localAnnounceEnabled>\n"
            << "    <relaysEnabled>false</relaysEnabled>\n"
            << "    <natEnabled>false</natEnabled>\n"
            << "    <startBrowser>false</startBrowser>\n"
            << "    <urAccepted>-1</urAccepted>\n"
            << "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
            << "    <crashReportingEnabled>false</crashReportingEnabled>\n"
            << "    <reconnectionIntervalS>1</reconnectionIntervalS>\n"
            << "    <maxRecvKbps>" << receiveKbps << "</maxRecvKbps>\n"
            << "    <limitBandwidthInLan>true</limitBandwidthInLan>\n"
            << "  </options>\n"
            << "</configuration>\n";
    }

    void start() {
        process.emplace(
            std::vector<std::string>{"syncthing", "serve", "--home=" + syncthing.path(), "--no-browser",
                                     "--no-restart", "--no-upgrade", "--logfile=" + syncthing.file("log")},
            std::vector<std::string>{"HOME=" + syncthing.path(), "STNODEFAULTFOLDER=1", "STNOUPGRADE=1"});
    }
    void kill() {
        // The whole group: Syncthing runs its worker as a child of its own.
        if (process) {
            ::kill(-process->pid(), SIGKILL);
            process->wait(10000);
        }
        process.reset();
    }

    void combine(const char* name) {
        settings.setValue(settings_keys::started, true);
        settings.setValue(settings_keys::syncOn, true);
        settings.setValue(settings_keys::syncFolder, QString::fromStdString(folder.path()));
        settings.setValue(settings_keys::syncName, QString::fromLatin1(name));
    }
};

// A monitor in a computer's own XDG tree, typed on through the fake input source.
struct Running {
    testsupport::SystemTimeFakePlatform fake;
    std::unique_ptr<Monitor> monitor;
    explicit Running(Computer& computer) {
        testsupport::ScopedEnv configEnv("XDG_CONFIG_HOME", computer.config.path());
        testsupport::ScopedEnv dataEnv("XDG_DATA_HOME", computer.data.path());
        fake.focus.setFrontmost("org.gnome.TextEditor", 0);
        monitor = std::make_unique<Monitor>(fake.platform(), &computer.settings, false);
    }
    void type(const std::string& text) {
        for (char c : text) fake.input.feed(testsupport::letter(std::string(1, c).c_str()));
        monitor->refresh();
    }
    int64_t allWords() {
        monitor->devices()->setAll(true);
        return todayTotal(*monitor->shownRows()).words;
    }
    int64_t ownWords() { return todayTotal(monitor->rows()).words; }
};

// Entries of the folder list whose file names contain `part`.
std::vector<history::FolderEntry> entriesNamed(DeviceSync& devices, const std::string& part) {
    std::vector<history::FolderEntry> found;
    for (const auto& entry : devices.entries())
        if (entry.file.find(part) != std::string::npos) found.push_back(entry);
    return found;
}

bool hasSyncthingTemporary(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".syncthing.")) return true;
    return false;
}

TEST(SyncedComputers, TypingOnOneReachesTheOthersAllComputersFigure) {
    testsupport::application();
    Computer desk, laptop;
    ASSERT_FALSE(desk.id.empty());
    ASSERT_FALSE(laptop.id.empty());
    desk.configure(laptop, 0);
    // The laptop receives slowly, so that its transfer of a large file can be cut off.
    laptop.configure(desk, 150);
    desk.start();
    laptop.start();
    desk.combine("Desk");
    laptop.combine("Laptop");

    auto deskMonitor = std::make_unique<Running>(desk);
    Running laptopMonitor(laptop);
    laptopMonitor.type("on the laptop ");
    const int64_t laptopWords = laptopMonitor.ownWords();
    ASSERT_EQ(laptopWords, 3);

    deskMonitor->type("hello from the desk ");
    const int64_t deskWords = deskMonitor->ownWords();
    ASSERT_EQ(deskWords, 4);
    // Quitting writes the desk's last rows into the folder.
    deskMonitor->monitor->quit();
    deskMonitor.reset();
    ASSERT_TRUE(fs::exists(desk.folder.file(
        history::deviceFileName(desk.settings.value(settings_keys::syncDevice).toString().toStdString()))));

    // Syncthing carries it over; the laptop sees the desk in its folder and sums it.
    EXPECT_TRUE(waitFor([&] { return laptopMonitor.allWords() == laptopWords + deskWords; }, 60000))
        << laptopMonitor.allWords();
    EXPECT_EQ(laptopMonitor.ownWords(), laptopWords);
    const auto desks = entriesNamed(*laptopMonitor.monitor->devices(), ".keyglide");
    ASSERT_EQ(desks.size(), 1u);
    EXPECT_EQ(desks[0].name, "Desk");
    EXPECT_FALSE(desks[0].skipped);

    // A conflict copy that the desk's Syncthing carries over is listed and never summed.
    history::DeviceFile copy;
    copy.device = "0c1d2e3f-4a5b-4c6b-8e9f-0a1b2c3d4e5f";
    copy.name = "Copy";
    copy.rows[history::bucketKey(std::chrono::system_clock::now(), "")] =
        glide::Stats(500, 2500, 3000, 60000);
    const std::string conflictName = copy.device + ".sync-conflict-20250305-101500-ABCDEFG.keyglide";
    std::ofstream(desk.folder.file(conflictName), std::ios::binary) << history::encodeDevice(copy);
    ASSERT_TRUE(waitFor(
        [&] { return !entriesNamed(*laptopMonitor.monitor->devices(), "sync-conflict").empty(); }, 60000));
    EXPECT_EQ(entriesNamed(*laptopMonitor.monitor->devices(), "sync-conflict")[0].skipped,
              history::DeviceProblem::conflict);
    EXPECT_EQ(laptopMonitor.allWords(), laptopWords + deskWords);

    // A large file of a third computer, cut off by killing the laptop's Syncthing mid-transfer:
    // the half copy stays a hidden temporary that is never read, and nothing of it is summed.
    history::DeviceFile big;
    big.device = "5a6b7c8d-9e0f-4a1b-8c2d-3e4f5a6b7c8d";
    big.name = "Big";
    std::mt19937_64 random(7);
    const history::Date now = std::chrono::system_clock::now();
    big.rows[history::bucketKey(now, "")] = glide::Stats(1000, 5000, 6000, 60000);
    for (int i = 0; i < 40000; ++i) {
        glide::Stats stats(static_cast<int64_t>(random() % 5000), static_cast<int64_t>(random() % 30000),
                           static_cast<int64_t>(random() % 40000), static_cast<int64_t>(random() % 3600000));
        big.rows[history::bucketKey(history::addDays(now, -1 - i % 80), "app" + std::to_string(random()))] =
            stats;
    }
    history::writeDevice(desk.folder.path(), big);
    const int64_t bigToday = todayTotal(big.rows).words;
    ASSERT_TRUE(waitFor([&] { return hasSyncthingTemporary(laptop.folder.path()); }, 60000));
    laptop.kill();
    // Cut off: the half copy is still there, under its temporary name.
    ASSERT_TRUE(hasSyncthingTemporary(laptop.folder.path()));
    EXPECT_FALSE(fs::exists(laptop.folder.file(history::deviceFileName(big.device))));
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(100);
        EXPECT_EQ(laptopMonitor.allWords(), laptopWords + deskWords);
    }
    EXPECT_TRUE(entriesNamed(*laptopMonitor.monitor->devices(), big.device).empty());

    // A tool that wrote the half copy in place under the real name: skipped, with its reason.
    for (const auto& entry : fs::directory_iterator(laptop.folder.path())) {
        if (entry.path().filename().string().starts_with(".syncthing."))
            fs::copy_file(entry.path(), laptop.folder.file("in-place.keyglide"));
    }
    ASSERT_TRUE(
        waitFor([&] { return !entriesNamed(*laptopMonitor.monitor->devices(), "in-place").empty(); }));
    EXPECT_TRUE(entriesNamed(*laptopMonitor.monitor->devices(), "in-place")[0].skipped);
    EXPECT_EQ(laptopMonitor.allWords(), laptopWords + deskWords);
    fs::remove(laptop.folder.file("in-place.keyglide"));

    // Once the transfer finishes, the whole file counts.
    laptop.start();
    EXPECT_TRUE(
        waitFor([&] { return laptopMonitor.allWords() == laptopWords + deskWords + bigToday; }, 120000))
        << laptopMonitor.allWords();

    // Turning combining off leaves the laptop's own rows and shows only them.
    laptopMonitor.monitor->devices()->setEnabled(false);
    EXPECT_EQ(todayTotal(*laptopMonitor.monitor->shownRows()).words, laptopWords);
    EXPECT_EQ(laptopMonitor.ownWords(), laptopWords);
}

} // namespace
