#include "device_folder.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace keyglide::history {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// A changed file: unpacked, then compared with the content known of it when there is one (the
// cost is the unpacking and the lines that differ), else read whole.
void readChanged(const fs::path& path, const KnownFile* known, ScannedFile& file) {
    const std::optional<std::string> bytes = readBytes(path);
    if (!bytes) {
        file.read = DeviceProblem::unreadable;
        return;
    }
    auto inflated = inflateDevice(*bytes);
    if (auto* problem = std::get_if<DeviceProblem>(&inflated)) {
        file.read = *problem;
        return;
    }
    auto text = std::make_shared<const std::string>(std::move(std::get<std::string>(inflated)));
    if (known && known->text) {
        auto diff = diffDevice(*known->text, *text);
        if (auto* patch = std::get_if<DevicePatch>(&diff); patch && patch->device == known->device) {
            file.patch = std::move(*patch);
            file.text = std::move(text);
            return;
        }
        if (auto* problem = std::get_if<DeviceProblem>(&diff)) {
            file.read = *problem;
            return;
        }
    }
    file.read = parseDevice(*text);
    if (std::holds_alternative<DeviceFile>(*file.read)) file.text = std::move(text);
}

} // namespace

FolderScan scanFolder(const fs::path& folder, const std::map<std::string, KnownFile>& known,
                      const std::string& ownFile) {
    FolderScan scan;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return scan;
    scan.readable = true;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            scan.readable = false;
            break;
        }
        std::string name = it->path().filename().string();
        // Hidden files are the temporaries of this program and of sync tools.
        if (name.starts_with('.') || name == ownFile || name.find(deviceSuffix) == std::string::npos)
            continue;
        ScannedFile file;
        file.name = std::move(name);
        if (conflictCopy(file.name)) {
            file.conflict = true;
            scan.files.push_back(std::move(file));
            continue;
        }
        if (!deviceFileNamed(file.name)) continue;
        struct stat info {};
        if (::stat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        file.stamp = {static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                      static_cast<int64_t>(info.st_size), static_cast<uint64_t>(info.st_ino)};
        const auto before = known.find(file.name);
        if (before != known.end() && before->second.stamp == file.stamp)
            file.unchanged = true;
        else
            readChanged(it->path(), before != known.end() ? &before->second : nullptr, file);
        scan.files.push_back(std::move(file));
    }
    return scan;
}

std::map<std::string, KnownFile> DeviceFolder::known() const {
    std::map<std::string, KnownFile> files;
    for (const auto& [name, known] : m_files)
        if (!known.conflict)
            files.emplace(name, KnownFile{known.stamp, known.rows ? known.text : nullptr, known.device});
    return files;
}

bool DeviceFolder::patch(const std::string& file, Known& known, const DevicePatch& patch, DeviceSum& sum) {
    const auto chosen = m_chosen.find(known.device);
    const bool inSum = chosen != m_chosen.end() && chosen->second == file;
    Rows& rows = *known.rows;
    for (const auto& [key, after] : patch.rows) {
        const auto row = rows.find(key);
        std::optional<glide::Stats> before;
        if (row != rows.end()) before = row->second;
        if (inSum) sum.change(key, before, after);
        if (after && row != rows.end())
            row->second = *after;
        else if (after)
            rows.emplace(key, *after);
        else if (row != rows.end())
            rows.erase(row);
    }
    if (inSum) sum.settle();
    known.name = patch.name;
    known.written = patch.written;
    return rows.size() == patch.count;
}

bool DeviceFolder::apply(FolderScan scan, DeviceSum& sum) {
    const std::vector<FolderEntry> before = entries();
    std::map<std::string, Known> files;
    for (ScannedFile& file : scan.files) {
        const auto old = m_files.find(file.name);
        if (file.unchanged && old != m_files.end()) {
            files.emplace(file.name, std::move(old->second));
            continue;
        }
        if (file.patch && old != m_files.end() && old->second.rows) {
            Known known = std::move(old->second);
            known.stamp = file.stamp;
            known.text = std::move(file.text);
            if (!patch(file.name, known, *file.patch, sum)) {
                // Cannot happen with a content that was read whole before; read it whole next time.
                known.rows.reset();
                known.problem = DeviceProblem::damaged;
                known.stamp = FileStamp();
            }
            files.emplace(file.name, std::move(known));
            continue;
        }
        Known known;
        known.stamp = file.stamp;
        known.conflict = file.conflict;
        if (file.conflict) {
            known.problem = DeviceProblem::conflict;
        } else if (!file.read) {
            known.problem = DeviceProblem::unreadable;
        } else if (auto* problem = std::get_if<DeviceProblem>(&*file.read)) {
            known.problem = *problem;
        } else {
            auto& read = std::get<DeviceFile>(*file.read);
            known.device = std::move(read.device);
            known.name = std::move(read.name);
            known.written = read.written;
            known.rows = std::make_shared<Rows>(std::move(read.rows));
            known.text = std::move(file.text);
        }
        files.emplace(file.name, std::move(known));
    }
    m_files = std::move(files);
    m_readable = scan.readable;

    // The newest file of each device counts; a copy of this computer's own file never does.
    std::map<std::string, std::string> chosen;
    for (auto& [name, known] : m_files) {
        if (known.rows == nullptr) continue;
        known.problem.reset();
        if (known.device == m_own) {
            known.problem = DeviceProblem::older;
            continue;
        }
        auto [slot, added] = chosen.emplace(known.device, name);
        if (added) continue;
        Known& rival = m_files.at(slot->second);
        if (known.written > rival.written) {
            rival.problem = DeviceProblem::older;
            slot->second = name;
        } else {
            known.problem = DeviceProblem::older;
        }
    }
    for (const auto& [device, name] : m_chosen)
        if (!chosen.count(device)) sum.remove(device);
    for (const auto& [device, name] : chosen) sum.replace(device, m_files.at(name).rows);
    m_chosen = std::move(chosen);
    return entries() != before;
}

void DeviceFolder::clear(DeviceSum& sum) {
    for (const auto& [device, name] : m_chosen) sum.remove(device);
    m_chosen.clear();
    m_files.clear();
    m_readable = false;
}

std::vector<FolderEntry> DeviceFolder::entries() const {
    std::vector<FolderEntry> list;
    for (const auto& [name, known] : m_files)
        list.push_back({name, known.device, known.name, known.written, known.rows ? known.rows->size() : 0,
                        known.problem});
    return list;
}

} // namespace keyglide::history
