#pragma once

// The synced folder as this computer sees it: which files are other computers' (read again only
// when their modification time, size or inode changes), which are skipped and why, and which one
// of several files of the same computer counts (the one written last).

#include "device_file.h"
#include "device_sum.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keyglide::history {

struct FileStamp {
    int64_t mtimeNs = 0;
    int64_t size = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// What a scan knows of a file from the last one: its stamp, and the content and device of a
// file that was read whole, against which a new content is compared line by line.
struct KnownFile {
    FileStamp stamp;
    std::shared_ptr<const std::string> text;
    std::string device;
};

struct ScannedFile {
    std::string name;
    FileStamp stamp;
    bool unchanged = false;                  // the stamp is the one known: not read again
    std::optional<DeviceRead> read;          // read whole; none when unchanged, patched or a conflict copy
    std::optional<DevicePatch> patch;        // what changed against the content known
    std::shared_ptr<const std::string> text; // the content, when read or patched
    bool conflict = false;
};

struct FolderScan {
    bool readable = false; // the folder could be listed
    std::vector<ScannedFile> files;
};

// Lists `folder`'s device files and conflict copies of them, leaving out `ownFile` (this
// computer's own file, never read) and hidden ones; reads those whose stamp is not the one
// `known` has. Runs on any thread.
FolderScan scanFolder(const std::filesystem::path& folder, const std::map<std::string, KnownFile>& known,
                      const std::string& ownFile);

// A line of the preferences' list of files.
struct FolderEntry {
    std::string file;
    std::string device; // empty when the file could not be read
    std::string name;
    int64_t written = 0;
    size_t rows = 0;
    std::optional<DeviceProblem> skipped;
    bool operator==(const FolderEntry&) const = default;
};

class DeviceFolder {
public:
    explicit DeviceFolder(std::string ownDevice) : m_own(std::move(ownDevice)) {}

    std::map<std::string, KnownFile> known() const;
    // Takes a scan's results into the sum: the devices whose chosen file changed are replaced,
    // the ones whose files went are removed. Returns whether anything shown changed.
    bool apply(FolderScan scan, DeviceSum& sum);
    // Forgets every file and takes every device out of the sum.
    void clear(DeviceSum& sum);
    // In file-name order.
    std::vector<FolderEntry> entries() const;
    bool readable() const { return m_readable; }

private:
    struct Known {
        FileStamp stamp;
        bool conflict = false;
        std::optional<DeviceProblem> problem;
        std::string device;
        std::string name;
        int64_t written = 0;
        std::shared_ptr<Rows> rows; // the same map the sum has while the file is chosen
        std::shared_ptr<const std::string> text;
    };
    // Changes the rows of a file read before as `patch` says, and the sum with them when the
    // file is the one chosen for its device. False when the patch does not fit the rows.
    bool patch(const std::string& file, Known& known, const DevicePatch& patch, DeviceSum& sum);
    std::string m_own;
    bool m_readable = false;
    std::map<std::string, Known> m_files;
    std::map<std::string, std::string> m_chosen; // device id → file name
};

} // namespace keyglide::history
