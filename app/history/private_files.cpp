#include "private_files.h"

#include "history.h"
#include "xdg/private_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace keyglide::history {

namespace fs = std::filesystem;

namespace {

constexpr const char* folderName = "the history folder";
constexpr const char* databaseName = "the history database";

History::Failure cannotOpen(const char* what, const fs::path& path, const std::string& why, int error = 0) {
    return History::Failure(std::string("Cannot open ") + what + " " + path.string() + ": " + why, error);
}

History::Failure cannotClose(const char* what, const fs::path& path, int error) {
    return History::Failure(std::string("Cannot make ") + what + " " + path.string() +
                                " private: " + std::strerror(error),
                            error);
}

} // namespace

void makeHistoryFolder(const fs::path& folder) {
    using Fault = xdg::PrivateFolder::Fault;
    const xdg::PrivateFolder made = xdg::makePrivateFolder(folder.string());
    switch (made.fault) {
    case Fault::none:
        return;
    case Fault::cannotMake:
    case Fault::notAFolder:
        throw fs::filesystem_error("Cannot create the history folder", made.path,
                                   std::error_code(made.error, std::generic_category()));
    case Fault::symbolicLink:
    case Fault::otherOwner:
    case Fault::cannotOpen:
        throw cannotOpen(folderName, made.path, made.reason(), made.error);
    case Fault::cannotClose:
        break;
    }
    throw cannotClose(folderName, made.path, made.error);
}

// The database as found at its path, taken only when it is its user's own: not a symbolic link (to
// someone else's file, say), a regular file, owned by us, and shut to everyone else (the bits of the
// group and others are cleared; the owner's are the user's choice).
void createPrivately(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        throw cannotOpen(databaseName, file, error == ELOOP ? "it is a symbolic link" : std::strerror(error),
                         error);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        throw cannotOpen(databaseName, file, std::strerror(error), error);
    }
    if (!S_ISREG(info.st_mode)) throw cannotOpen(databaseName, file, "not a file");
    if (info.st_uid != ::geteuid()) throw cannotOpen(databaseName, file, "it belongs to another user");
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0600) != 0) {
        const int error = errno;
        throw cannotClose(databaseName, file, error);
    }
}

} // namespace keyglide::history
