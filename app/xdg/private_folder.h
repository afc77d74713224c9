#pragma once

// A folder for the user's own files. Whoever keeps something private there (the history, the
// settings, the instance's socket) takes the folder from here, so that each gets the same checks.

#include <string>

namespace keyglide::xdg {

// What became of a folder that was to be private to its user. Move-only: it holds the folder open.
struct PrivateFolder {
    enum class Fault {
        none,
        cannotMake,   // it, or a missing folder above it, could not be made (`error` says why)
        notAFolder,   // a file (or something else) is in its place
        symbolicLink, // a symbolic link is in its place, whatever it points to
        otherOwner,   // it belongs to another user
        cannotOpen,   // it is there but could not be opened (`error` says why)
        cannotClose,  // its mode could not be narrowed to its user (`error` says why)
    };

    Fault fault = Fault::none;
    std::string path; // the folder at fault: the one asked for, or a missing one above it
    int error = 0;    // the errno behind the fault; ENOTDIR for a file in the way
    // The folder, open read-only, while there is no fault, else -1. A file opened relative to it
    // (openat) is in the folder that was checked, even if the path has changed since.
    int fd = -1;

    PrivateFolder() = default;
    PrivateFolder(Fault why, std::string at, int errorNumber)
        : fault(why), path(std::move(at)), error(errorNumber) {}
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    ~PrivateFolder();

    explicit operator bool() const { return fault == Fault::none; }
    // The fault in a few words for a message: "it is a symbolic link", "No such file or directory".
    std::string reason() const;
};

// Makes `path` when it is missing, with every missing folder above it, each for its user alone
// (0700 whatever the umask), and takes it only when it is plainly the user's: a folder, not a
// symbolic link (folders above it may be links), owned by the effective user. A folder that lets
// the group or others in is closed to them; its owner's own bits are the owner's choice.
PrivateFolder makePrivateFolder(const std::string& path);

} // namespace keyglide::xdg
