#include "private_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace keyglide::xdg {

namespace {

using Fault = PrivateFolder::Fault;

// Makes the missing folders of `path`, the outermost first; the fault of the first that fails.
PrivateFolder makeMissing(const std::string& path) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = path; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) break;
        // ENOTDIR: a file above; making the folder below it fails and says so.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR) return {Fault::cannotMake, at, error};
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (::mkdir(at->c_str(), 0700) == 0) {
            ::chmod(at->c_str(), 0700); // exactly, whatever the umask
            continue;
        }
        const int error = errno;
        if (error != EEXIST) return {Fault::cannotMake, *at, error};
    }
    return {};
}

} // namespace

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fault(other.fault), path(std::move(other.path)), error(other.error), fd(std::exchange(other.fd, -1)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fault = other.fault;
        path = std::move(other.path);
        error = other.error;
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

PrivateFolder::~PrivateFolder() {
    if (fd >= 0) ::close(fd);
}

std::string PrivateFolder::reason() const {
    switch (fault) {
    case Fault::none:
        return {};
    case Fault::notAFolder:
        return "it is not a folder";
    case Fault::symbolicLink:
        return "it is a symbolic link";
    case Fault::otherOwner:
        return "it belongs to another user";
    case Fault::cannotMake:
    case Fault::cannotOpen:
    case Fault::cannotClose:
        break;
    }
    return std::strerror(error);
}

PrivateFolder makePrivateFolder(const std::string& path) {
    if (path.empty()) return {Fault::cannotMake, path, ENOENT};
    if (PrivateFolder made = makeMissing(path); !made) return made;
    // Opened without following a link, so that what is checked is what is used.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat info {};
        if ((error == ENOTDIR || error == ELOOP) && ::lstat(path.c_str(), &info) == 0) {
            if (S_ISLNK(info.st_mode)) return {Fault::symbolicLink, path, error};
            if (!S_ISDIR(info.st_mode)) return {Fault::notAFolder, path, ENOTDIR};
        }
        return {Fault::cannotOpen, path, error};
    }
    PrivateFolder folder;
    folder.path = path;
    folder.fd = fd;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        return {Fault::cannotOpen, path, error};
    }
    if (info.st_uid != ::geteuid()) return {Fault::otherOwner, path, 0};
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) {
        const int error = errno;
        return {Fault::cannotClose, path, error};
    }
    return folder;
}

} // namespace keyglide::xdg
