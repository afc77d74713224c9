#include "device_folder.h"

#include <sys/stat.h>

namespace keyglide::history {

namespace fs = std::filesystem;

FolderScan scanFolder(const fs::path& folder, const std::map<std::string, FileStamp>& known,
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
        if (before != known.end() && before->second == file.stamp)
            file.unchanged = true;
        else
            file.read = readDevice(it->path());
        scan.files.push_back(std::move(file));
    }
    return scan;
}

std::map<std::string, FileStamp> DeviceFolder::stamps() const {
    std::map<std::string, FileStamp> stamps;
    for (const auto& [name, known] : m_files)
        if (!known.conflict) stamps.emplace(name, known.stamp);
    return stamps;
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
            known.rows = std::make_shared<const Rows>(std::move(read.rows));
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
