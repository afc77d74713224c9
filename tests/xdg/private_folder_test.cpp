// The user's private folders: made where missing, closed where open, refused where someone else
// could have put them.

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support.h"
#include "xdg/private_folder.h"

using keyglide::xdg::makePrivateFolder;
using keyglide::xdg::PrivateFolder;
using Fault = PrivateFolder::Fault;
namespace fs = std::filesystem;

namespace {

// The permission bits of what is at `path`, through a symbolic link; 0 when there is nothing.
mode_t mode(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

void folder(const std::string& path, mode_t bits) {
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), bits), 0);
}

// The umask of a row, put back after it.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

TEST(PrivateFolder, IsMadeOrClosedWhenPlainlyTheUsersAndRefusedOtherwise) {
    struct Row {
        const char* name;
        std::function<void(const std::string& base)> prepare;
        const char* asked; // below the temporary folder
        Fault fault;
        const char* atFault; // the folder the result names
        mode_t mode;         // of the asked path afterwards, through a link; 0 for nothing there
        mode_t umask = 022;
        bool asRoot = false; // another owner needs root to arrange
    };
    const Row rows[] = {
        {"missing, with the folders above it", [](const std::string&) {}, "a/b/Keyglide", Fault::none,
         "a/b/Keyglide", 0700},
        {"missing, under a umask that shuts out even its owner", [](const std::string&) {}, "a/Keyglide",
         Fault::none, "a/Keyglide", 0700, 0777},
        {"present and open to everyone", [](const std::string& base) { folder(base + "/Keyglide", 0777); },
         "Keyglide", Fault::none, "Keyglide", 0700},
        {"present, its owner's bits left as they are",
         [](const std::string& base) { folder(base + "/Keyglide", 0577); }, "Keyglide", Fault::none,
         "Keyglide", 0500},
        {"a symbolic link to a folder of the user",
         [](const std::string& base) {
             folder(base + "/elsewhere", 0755);
             fs::create_directory_symlink(base + "/elsewhere", base + "/Keyglide");
         },
         "Keyglide", Fault::symbolicLink, "Keyglide", 0755},
        {"a symbolic link to nothing",
         [](const std::string& base) { fs::create_directory_symlink(base + "/nowhere", base + "/Keyglide"); },
         "Keyglide", Fault::symbolicLink, "Keyglide", 0},
        {"a symbolic link above it is followed",
         [](const std::string& base) {
             folder(base + "/elsewhere", 0755);
             fs::create_directory_symlink(base + "/elsewhere", base + "/link");
         },
         "link/Keyglide", Fault::none, "link/Keyglide", 0700},
        {"a file in the way",
         [](const std::string& base) {
             testsupport::writeFile(base + "/Keyglide", "x");
             ::chmod((base + "/Keyglide").c_str(), 0644);
         },
         "Keyglide", Fault::notAFolder, "Keyglide", 0644},
        {"a file in the way of a folder above",
         [](const std::string& base) { testsupport::writeFile(base + "/share", "x"); }, "share/data/Keyglide",
         Fault::cannotMake, "share/data", 0},
        {"owned by someone else",
         [](const std::string& base) {
             folder(base + "/Keyglide", 0777);
             ASSERT_EQ(::chown((base + "/Keyglide").c_str(), 65534, 65534), 0);
         },
         "Keyglide", Fault::otherOwner, "Keyglide", 0777, 022, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.asRoot && ::geteuid() != 0) continue;
        testsupport::TempDir temp;
        row.prepare(temp.path());
        const std::string asked = temp.file(row.asked);
        PrivateFolder result;
        {
            ScopedUmask mask(row.umask);
            result = makePrivateFolder(asked);
        }
        EXPECT_EQ(result.fault, row.fault) << result.reason();
        EXPECT_EQ(result.path, temp.file(row.atFault));
        EXPECT_EQ(mode(asked), row.mode);
        if (row.fault != Fault::none) {
            EXPECT_FALSE(result);
            EXPECT_EQ(result.fd, -1);
            EXPECT_FALSE(result.reason().empty());
            continue;
        }
        EXPECT_TRUE(result);
        // The descriptor is the folder at the path.
        struct stat held {
        }, there{};
        ASSERT_EQ(::fstat(result.fd, &held), 0);
        ASSERT_EQ(::stat(asked.c_str(), &there), 0);
        EXPECT_EQ(held.st_ino, there.st_ino);
        for (fs::path above = fs::path(asked).parent_path(); above.string().size() > temp.path().size();
             above = above.parent_path()) {
            if (fs::is_symlink(above)) continue;
            EXPECT_EQ(mode(above), 0700u) << above;
        }
    }
}

TEST(PrivateFolder, SaysWhyInWordsAndKeepsTheSystemsError) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp.file("file"), "x");
    const PrivateFolder inTheWay = makePrivateFolder(temp.file("file"));
    EXPECT_EQ(inTheWay.error, ENOTDIR);
    EXPECT_EQ(inTheWay.reason(), "it is not a folder");
    const PrivateFolder below = makePrivateFolder(temp.file("file/Keyglide"));
    EXPECT_EQ(below.error, ENOTDIR);
    EXPECT_EQ(below.reason(), "Not a directory");
    const PrivateFolder none = makePrivateFolder("");
    EXPECT_EQ(none.fault, Fault::cannotMake);
    EXPECT_EQ(none.error, ENOENT);
}

} // namespace
