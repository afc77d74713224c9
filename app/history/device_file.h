#pragma once

// One computer's hour rows as it shares them with the person's other computers: the file
// <folder>/<device-id>.keyglide in a folder that a sync tool copies between them.
//
// The file is one gzip stream of lines:
//
//     keyglide-device 1
//     device <id>
//     name <the computer's name>
//     written <ms since 1970>
//     rows <count>
//     <bucket key>\t<words chars keys ms back forward mods shortcuts symbols> <n> <n marks>
//     ...
//     end
//
// gzip because its trailer holds the CRC-32 and the length of everything inside: a copy the sync
// tool has not finished (or cut off) ends before the trailer and a changed byte fails the check,
// so a half file is never taken for a whole one, and the stream is read front to back without
// seeking. The hour keys repeat from row to row, so the file shrinks to a fraction of its text.
// The numbers are plain decimal, which reads faster than a JSON object per row and says what it
// holds to anyone who unpacks it. Only counts are in it, as in the history.

#include "calendar.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace keyglide::history {

inline constexpr int deviceFormat = 1;
inline constexpr std::string_view deviceSuffix = ".keyglide";

struct DeviceFile {
    int version = deviceFormat;
    std::string device; // the writer's id, a UUID without braces
    std::string name;   // the writer's name for itself
    int64_t written = 0;
    Rows rows;
};

// Why a file in the folder is not read.
enum class DeviceProblem {
    partial,  // it ends before its end: still arriving, or cut off
    checksum, // its content fails the check that its end carries
    newer,    // a later version of the program wrote it
    damaged,  // whole and checked, but not what this version writes (bad key, bad number, …)
    conflict, // a sync tool's copy of a file that changed on two computers at once
    unreadable,
    older, // another file of the same computer was written later
};

using DeviceRead = std::variant<DeviceFile, DeviceProblem>;

// The file's bytes. Control characters of the name and of keys become spaces and "_".
std::string encodeDevice(const DeviceFile& file, int level = 6);
// Reads bytes as encodeDevice writes them; a problem when they are anything else. Every counter
// must lie between 0 and maxCount, so that the sum of many devices cannot overflow.
DeviceRead decodeDevice(std::string_view bytes);
inline constexpr int64_t maxCount = 1'000'000'000'000;

// The two halves of decodeDevice(): the content unpacked and checked, and its lines read.
std::variant<std::string, DeviceProblem> inflateDevice(std::string_view bytes);
DeviceRead parseDevice(std::string_view text);

// What a new content of a device's file changes against the one read before: its header, and
// the rows that differ (none for a row that went), in key order. Only the lines that differ are
// read; the new content is checked as parseDevice() checks it. `before` must have been read whole.
struct DevicePatch {
    std::string device;
    std::string name;
    int64_t written = 0;
    std::vector<std::pair<std::string, std::optional<glide::Stats>>> rows;
    size_t count = 0; // the rows of the new content
};
std::variant<DevicePatch, DeviceProblem> diffDevice(std::string_view before, std::string_view after);

// The file's name in the folder.
std::string deviceFileName(std::string_view device);
// A sync tool's conflict copy ("x.sync-conflict-…", "x (conflicted copy) …", "x~") or a temporary
// file: never read as a device.
bool conflictCopy(std::string_view name);
// A name that conflictCopy() leaves and that ends in deviceSuffix.
bool deviceFileNamed(std::string_view name);

// Writes the file as `folder`/deviceFileName(file.device): into a temporary file of the same
// folder, flushed to the disk, then renamed over the old one, so that a reader (or the sync tool)
// sees the old file or the new one and never a part. The temporary's name starts with "." and
// ends in ".tmp", which sync tools leave alone. Throws std::filesystem::filesystem_error.
void writeDevice(const std::filesystem::path& folder, const DeviceFile& file);
// Removes this device's own file; nothing when there is none. Throws filesystem_error.
void removeDevice(const std::filesystem::path& folder, std::string_view device);
// The whole file at `path` read and decoded; `unreadable` when it cannot be opened or read.
DeviceRead readDevice(const std::filesystem::path& path);

} // namespace keyglide::history
