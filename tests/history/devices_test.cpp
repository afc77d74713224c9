#include "history/device_file.h"
#include "history/device_folder.h"
#include "history/device_sum.h"

#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <zlib.h>

namespace history = keyglide::history;
namespace fs = std::filesystem;

namespace {

const std::string device = "3f2b9c1e-8d4a-4c6b-9e7f-1a2b3c4d5e6f";
const std::string other = "a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d";
const std::string hour9 = "2025-03-05|9|3600|1741161600|org.gnome.TextEditor";
const std::string hour10 = "2025-03-05|10|3600|1741165200|";

glide::Stats counts(int64_t words, int64_t keys) {
    glide::Stats stats(words, 5 * words, keys, 60000);
    stats.back = 3;
    stats.marks = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    return stats;
}

history::DeviceFile sample() {
    history::DeviceFile file;
    file.device = device;
    file.name = "Work desktop";
    file.written = 1741168800000;
    file.rows = {{hour9, counts(120, 700)}, {hour10, counts(30, 180)}};
    return file;
}

// gzip of `text` exactly, so that a test can craft what no writer of this program makes.
std::string gzipped(const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string plain(const std::string& rows, const std::string& count = "1", const std::string& version = "1") {
    return "keyglide-device " + version + "\ndevice " + device +
           "\nname Laptop\nwritten 1741168800000\nrows " + count + "\n" + rows + "end\n";
}

const std::string goodRow = hour9 + "\t120 600 700 60000 3 0 0 0 0 9 1 2 3 4 5 6 7 8 9\n";

TEST(DeviceFile, ReadsBackWhatItWrites) {
    const history::DeviceFile file = sample();
    const history::DeviceRead read = history::decodeDevice(history::encodeDevice(file));
    ASSERT_TRUE(std::holds_alternative<history::DeviceFile>(read));
    const auto& back = std::get<history::DeviceFile>(read);
    EXPECT_EQ(back.device, device);
    EXPECT_EQ(back.name, "Work desktop");
    EXPECT_EQ(back.written, file.written);
    EXPECT_EQ(back.version, history::deviceFormat);
    EXPECT_EQ(back.rows, file.rows);
    EXPECT_TRUE(std::holds_alternative<history::DeviceFile>(history::decodeDevice(gzipped(plain(goodRow)))));
}

// Whatever is wrong with a file, it is refused whole, with the reason a person can act on.
TEST(DeviceFile, RefusesCraftedFiles) {
    const std::string whole = history::encodeDevice(sample());
    std::string flipped = whole;
    flipped[flipped.size() - 6] ^= 0x5a; // inside the CRC-32 of the trailer
    std::string length = whole;
    length[length.size() - 1] ^= 0x01; // the trailer's length
    std::string body = whole;
    body[body.size() / 2] ^= 0x20; // inside the compressed rows
    struct Row {
        const char* name;
        std::string bytes;
        history::DeviceProblem problem;
    };
    const Row rows[] = {
        {"empty", "", history::DeviceProblem::partial},
        {"first half", whole.substr(0, whole.size() / 2), history::DeviceProblem::partial},
        {"all but the trailer", whole.substr(0, whole.size() - 8), history::DeviceProblem::partial},
        {"all but one byte", whole.substr(0, whole.size() - 1), history::DeviceProblem::partial},
        {"wrong checksum", flipped, history::DeviceProblem::checksum},
        {"wrong length", length, history::DeviceProblem::checksum},
        {"changed content", body, history::DeviceProblem::checksum},
        {"newer version", gzipped(plain(goodRow, "1", "2")), history::DeviceProblem::newer},
        {"version zero", gzipped(plain(goodRow, "1", "0")), history::DeviceProblem::damaged},
        {"not gzip", plain(goodRow), history::DeviceProblem::damaged},
        {"two files run together", whole + whole, history::DeviceProblem::damaged},
        {"huge count", gzipped(plain(hour9 + "\t1000000000001 0 0 0 0 0 0 0 0 0\n")),
         history::DeviceProblem::damaged},
        {"past int64", gzipped(plain(hour9 + "\t99999999999999999999 0 0 0 0 0 0 0 0 0\n")),
         history::DeviceProblem::damaged},
        {"negative count", gzipped(plain(hour9 + "\t-5 0 0 0 0 0 0 0 0 0\n")),
         history::DeviceProblem::damaged},
        {"too few counters", gzipped(plain(hour9 + "\t1 2 3\n")), history::DeviceProblem::damaged},
        {"marks missing", gzipped(plain(hour9 + "\t1 0 0 0 0 0 0 0 0 3 1 2\n")),
         history::DeviceProblem::damaged},
        {"extra number", gzipped(plain(hour9 + "\t1 0 0 0 0 0 0 0 0 0 5\n")),
         history::DeviceProblem::damaged},
        {"trailing space", gzipped(plain(hour9 + "\t1 0 0 0 0 0 0 0 0 0 \n")),
         history::DeviceProblem::damaged},
        {"four-part key", gzipped(plain("2025-03-05|9|3600|1741161600\t1 0 0 0 0 0 0 0 0 0\n")),
         history::DeviceProblem::damaged},
        {"hour not a number", gzipped(plain("2025-03-05|nine|3600|1741161600|\t1 0 0 0 0 0 0 0 0 0\n")),
         history::DeviceProblem::damaged},
        {"no tab", gzipped(plain(hour9 + " 1 0 0 0 0 0 0 0 0 0\n")), history::DeviceProblem::damaged},
        {"rows out of order",
         gzipped(plain(hour9 + "\t1 0 0 0 0 0 0 0 0 0\n" + hour10 + "\t1 0 0 0 0 0 0 0 0 0\n", "2")),
         history::DeviceProblem::damaged},
        {"same key twice", gzipped(plain(goodRow + goodRow, "2")), history::DeviceProblem::damaged},
        {"fewer rows than counted", gzipped(plain(goodRow, "2")), history::DeviceProblem::damaged},
        {"more rows than counted", gzipped(plain(goodRow, "0")), history::DeviceProblem::damaged},
        {"no end line", gzipped(plain(goodRow).substr(0, plain(goodRow).size() - 4)),
         history::DeviceProblem::damaged},
        {"device id not a UUID",
         gzipped("keyglide-device 1\ndevice ../../etc\nname x\nwritten 0\nrows 0\nend\n"),
         history::DeviceProblem::damaged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const history::DeviceRead read = history::decodeDevice(row.bytes);
        ASSERT_TRUE(std::holds_alternative<history::DeviceProblem>(read));
        EXPECT_EQ(static_cast<int>(std::get<history::DeviceProblem>(read)), static_cast<int>(row.problem));
    }
}

TEST(DeviceFile, NamesOfDevicesAndOfConflictCopies) {
    struct Row {
        const char* name;
        bool device;
        bool conflict;
    };
    const Row rows[] = {
        {"3f2b9c1e-8d4a-4c6b-9e7f-1a2b3c4d5e6f.keyglide", true, false},
        {"3f2b9c1e-8d4a-4c6b-9e7f-1a2b3c4d5e6f.sync-conflict-20250305-101500-ABCDEFG.keyglide", false, true},
        {"3f2b9c1e-8d4a-4c6b-9e7f-1a2b3c4d5e6f (conflicted copy 2025-03-05 101500).keyglide", false, true},
        {"3f2b9c1e-8d4a-4c6b-9e7f-1a2b3c4d5e6f (Anna's Conflicted Copy).keyglide", false, true},
        {"3f2b9c1e-8d4a-4c6b-9e7f-1a2b3c4d5e6f.keyglide~", false, true},
        {".3f2b9c1e-8d4a-4c6b-9e7f-1a2b3c4d5e6f.keyglide.1234.tmp", false, false},
        {".syncthing.3f2b9c1e.keyglide.tmp", false, false},
        {"notes.txt", false, false},
        {".keyglide", false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(history::deviceFileNamed(row.name), row.device);
        EXPECT_EQ(history::conflictCopy(row.name), row.conflict);
    }
}

// The file appears whole or not at all, with nothing left beside it, and leaves other files alone.
TEST(DeviceFile, WritesByRenameAndRemovesOnlyItsOwn) {
    testsupport::TempDir dir;
    history::DeviceFile file = sample();
    history::writeDevice(dir.path(), file);
    file.rows[hour10] = counts(31, 181);
    history::writeDevice(dir.path(), file);
    { std::ofstream(dir.file(history::deviceFileName(other))) << "someone else's"; }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{history::deviceFileName(device), history::deviceFileName(other)}));
    EXPECT_EQ((fs::status(dir.file(history::deviceFileName(device))).permissions() & fs::perms::all),
              fs::perms::owner_read | fs::perms::owner_write);

    const history::DeviceRead read = history::readDevice(dir.file(history::deviceFileName(device)));
    ASSERT_TRUE(std::holds_alternative<history::DeviceFile>(read));
    EXPECT_EQ(std::get<history::DeviceFile>(read).rows, file.rows);

    history::removeDevice(dir.path(), device);
    history::removeDevice(dir.path(), device);
    EXPECT_FALSE(fs::exists(dir.file(history::deviceFileName(device))));
    EXPECT_TRUE(fs::exists(dir.file(history::deviceFileName(other))));
    EXPECT_EQ(std::get<history::DeviceProblem>(history::readDevice(dir.file("missing.keyglide"))),
              history::DeviceProblem::unreadable);
}

glide::Stats plainSum(std::initializer_list<const glide::Rows*> sources, const std::string& key) {
    glide::Stats sum;
    bool any = false;
    for (const glide::Rows* rows : sources) {
        if (const auto row = rows->find(key); row != rows->end()) {
            history::addStats(sum, row->second);
            any = true;
        }
    }
    return any ? sum : glide::Stats();
}

// Same hour keys add up; every change in any source (a new row, a changed row, a row gone, a
// device gone) shows in the sum as if it had been added up anew.
TEST(DeviceSum, AddsTheSameKeysAndFollowsEveryChange) {
    history::DeviceSum sum;
    glide::Rows local = {{hour9, counts(10, 60)}};
    glide::Rows laptop = {{hour9, counts(5, 30)}, {hour10, counts(7, 40)}};
    sum.replace(other, std::make_shared<const glide::Rows>(laptop));
    std::shared_ptr<const glide::Rows> rows = sum.sum(local);
    EXPECT_EQ(rows->size(), 2u);
    EXPECT_EQ(rows->at(hour9).words, 15);
    EXPECT_EQ(rows->at(hour9).marks[8], 18);
    EXPECT_EQ(rows->at(hour10), laptop.at(hour10));

    const uint64_t before = sum.revision();
    local[hour9].words += 1;
    local["2025-03-06|8|3600|1741240800|"] = counts(2, 9);
    rows = sum.sum(local);
    EXPECT_GT(sum.revision(), before);
    for (const auto& [key, stats] : *rows) EXPECT_EQ(stats, plainSum({&local, &laptop}, key)) << key;
    EXPECT_EQ(rows->size(), 3u);

    // A row that goes while a report holds the map: the holder keeps its map whole.
    const std::shared_ptr<const glide::Rows> held = rows;
    laptop.erase(hour10);
    sum.replace(other, std::make_shared<const glide::Rows>(laptop));
    rows = sum.sum(local);
    EXPECT_EQ(held->count(hour10), 1u);
    EXPECT_EQ(rows->count(hour10), 0u);
    for (const auto& [key, stats] : *rows) EXPECT_EQ(stats, plainSum({&local, &laptop}, key)) << key;

    sum.remove(other);
    local.erase(hour9);
    rows = sum.sum(local);
    EXPECT_EQ(*rows, local);
    const uint64_t settled = sum.revision();
    sum.sum(local);
    EXPECT_EQ(sum.revision(), settled);
}

} // namespace

namespace {

history::DeviceFile deviceFile(const std::string& id, const std::string& name, int64_t written,
                               int64_t words) {
    history::DeviceFile file;
    file.device = id;
    file.name = name;
    file.written = written;
    file.rows = {{hour9, counts(words, 6 * words)}};
    return file;
}

void put(const testsupport::TempDir& dir, const std::string& name, const history::DeviceFile& file) {
    std::ofstream(dir.file(name), std::ios::binary) << history::encodeDevice(file);
}

// What a folder holds decides what is summed: the newest file of each computer, never a conflict
// copy, a damaged file or this computer's own; a file is read again only when its stamp changed.
TEST(DeviceFolder, SumsTheNewestFileOfEachOtherComputer) {
    testsupport::TempDir dir;
    const std::string third = "0c1d2e3f-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
    history::writeDevice(dir.path(), deviceFile(device, "This one", 5, 1000));
    put(dir, history::deviceFileName(other), deviceFile(other, "Laptop", 200, 20));
    put(dir, "laptop-copy.keyglide", deviceFile(other, "Laptop", 100, 10));
    put(dir, other + ".sync-conflict-20250305-101500-ABCDEFG.keyglide", deviceFile(other, "Laptop", 300, 30));
    put(dir, "stale-self.keyglide", deviceFile(device, "This one", 1, 1));
    put(dir, history::deviceFileName(third), deviceFile(third, "Office", 50, 3));
    std::ofstream(dir.file("cut.keyglide"))
        << history::encodeDevice(deviceFile(third, "Cut", 60, 4)).substr(0, 20);
    std::ofstream(dir.file("notes.txt")) << "not ours";

    history::DeviceFolder folder(device);
    history::DeviceSum sum;
    EXPECT_TRUE(
        folder.apply(history::scanFolder(dir.path(), folder.known(), history::deviceFileName(device)), sum));
    EXPECT_EQ(sum.devices(), 2u);
    EXPECT_EQ(sum.sum({})->at(hour9).words, 23);

    using P = history::DeviceProblem;
    std::map<std::string, std::optional<P>> skipped;
    for (const auto& entry : folder.entries()) skipped[entry.file] = entry.skipped;
    const std::map<std::string, std::optional<P>> expected = {
        {history::deviceFileName(other), std::nullopt},
        {history::deviceFileName(third), std::nullopt},
        {"laptop-copy.keyglide", P::older},
        {other + ".sync-conflict-20250305-101500-ABCDEFG.keyglide", P::conflict},
        {"stale-self.keyglide", P::older},
        {"cut.keyglide", P::partial},
    };
    EXPECT_EQ(skipped, expected);

    // Bytes changed under an unchanged stamp are not read again; a new stamp is.
    const std::string path = dir.file(history::deviceFileName(third));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(20);
        file << "XXXX";
    }
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_FALSE(
        folder.apply(history::scanFolder(dir.path(), folder.known(), history::deviceFileName(device)), sum));
    EXPECT_EQ(sum.sum({})->at(hour9).words, 23);

    fs::remove(path);
    fs::remove(dir.file(history::deviceFileName(other)));
    EXPECT_TRUE(
        folder.apply(history::scanFolder(dir.path(), folder.known(), history::deviceFileName(device)), sum));
    // The older copy of the laptop now is its newest file.
    EXPECT_EQ(sum.sum({})->at(hour9).words, 10);
    folder.clear(sum);
    EXPECT_TRUE(sum.sum({})->empty());
}

} // namespace

namespace {

// Told which rows changed, the sum looks only at those and comes out as a full comparison would.
TEST(DeviceSum, TakesInTheChangedRowsAlone) {
    history::DeviceSum told, walked;
    const auto laptop = std::make_shared<const glide::Rows>(glide::Rows{{hour9, counts(5, 30)}});
    told.replace(other, laptop);
    walked.replace(other, laptop);
    glide::Rows local = {{hour9, counts(10, 60)}, {hour10, counts(1, 2)}};
    told.sum(local);
    local[hour9].words += 4;
    local.erase(hour10);
    local["2025-03-06|8|3600|1741240800|"] = counts(2, 9);
    const auto rows = told.sum(local, {hour10, hour9, "2025-03-06|8|3600|1741240800|"});
    EXPECT_EQ(*rows, *walked.sum(local));
    EXPECT_EQ(rows->at(hour9).words, 19);
}

} // namespace

namespace {

// A file that changes is compared line by line with the one read before: the sum comes out as a
// whole read would make it, and a bad new line still refuses the file.
TEST(DeviceFolder, AChangedFileSumsAsIfReadWhole) {
    testsupport::TempDir dir;
    history::DeviceFolder folder(other);
    history::DeviceSum sum;
    const std::string path = dir.file(history::deviceFileName(device));
    const std::string hour11 = "2025-03-05|11|3600|1741168800|";
    const std::string row10 = hour10 + "\t7 35 40 60000 0 0 0 0 0 9 0 0 0 0 0 0 0 0 0\n";
    const std::string row11 = hour11 + "\t3 15 18 60000 0 0 0 0 0 9 0 0 0 0 0 0 0 0 0\n";
    auto put = [&](const std::string& text, int64_t seconds) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << gzipped(text);
        // A new stamp, as a new write gives it, even within the file system's tick.
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
    };
    auto scan = [&] { folder.apply(history::scanFolder(dir.path(), folder.known(), ""), sum); };

    put(plain(row10 + goodRow, "2"), 1);
    scan();
    EXPECT_EQ(sum.sum({})->size(), 2u);
    put(plain(row11 + goodRow, "2"), 2); // hour 10 went, hour 11 came
    scan();
    const history::DeviceRead whole = history::readDevice(path);
    ASSERT_TRUE(std::holds_alternative<history::DeviceFile>(whole));
    EXPECT_EQ(*sum.sum({}), std::get<history::DeviceFile>(whole).rows);
    put(plain(row11 + hour9 + "\t120 600 701 60000 3 0 0 0 0 9 1 2 3 4 5 6 7 8 9\n", "2"), 3);
    scan();
    EXPECT_EQ(sum.sum({})->at(hour9).keys, 701);

    put(plain(hour11 + "\t-3 0 0 0 0 0 0 0 0 0\n" + goodRow, "2"), 4);
    scan();
    ASSERT_EQ(folder.entries().size(), 1u);
    EXPECT_EQ(folder.entries()[0].skipped, history::DeviceProblem::damaged);
    EXPECT_TRUE(sum.sum({})->empty());
}

} // namespace
