// The input backend a session needs, from its environment.

#include <gtest/gtest.h>

#include <QFileInfo>

#include <unistd.h>

#include "platform/input_backend.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;

namespace {

TEST(InputBackend, ChosenFromSessionTypeThenDisplays) {
    struct Row {
        const char* name;
        const char* sessionType;
        const char* display;
        const char* wayland;
        InputBackend expected;
    };
    const Row rows[] = {
        {"x11 session", "x11", nullptr, nullptr, InputBackend::x11},
        {"wayland session, Xwayland display too", "wayland", ":0", "wayland-0", InputBackend::evdev},
        {"x11 session without DISPLAY", "x11", nullptr, "wayland-0", InputBackend::x11},
        {"unset with DISPLAY", nullptr, ":0", nullptr, InputBackend::x11},
        {"empty with DISPLAY", "", ":0", nullptr, InputBackend::x11},
        {"tty session started X by hand", "tty", ":1", nullptr, InputBackend::x11},
        {"unset with only a Wayland display", nullptr, "", "wayland-1", InputBackend::evdev},
        {"unset with Xwayland beside Wayland", nullptr, ":0", "wayland-1", InputBackend::evdev},
        {"nothing at all", nullptr, nullptr, nullptr, InputBackend::none},
        {"tty without displays", "tty", "", "", InputBackend::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(chooseInputBackend(row.sessionType, row.display, row.wayland), row.expected);
        testsupport::ScopedEnv type("XDG_SESSION_TYPE", row.sessionType);
        testsupport::ScopedEnv display("DISPLAY", row.display);
        testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", row.wayland);
        EXPECT_EQ(inputBackendFromEnvironment(), row.expected);
    }
}

// Run from the build tree, the page is the source tree's; the data folders of the environment
// are not looked at.
TEST(InputBackend, HelpPageComesFromTheProgramsOwnPlaces) {
    testsupport::application();
    testsupport::TempDir data;
    ASSERT_EQ(testsupport::run({"mkdir", "-p", data.file("keyglide/help")}), 0);
    testsupport::writeFile(data.file("keyglide/help/input-permission.html"), "<html></html>");
    testsupport::ScopedEnv dirs("XDG_DATA_DIRS", data.path());
    testsupport::ScopedEnv home("XDG_DATA_HOME", data.path());
    EXPECT_EQ(
        inputPermissionHelpPage(),
        QFileInfo(QString::fromStdString(testsupport::dataPath("../../resources/help/input-permission.html")))
            .canonicalFilePath()
            .toStdString());
}

TEST(InputBackend, HelpPageMustBeRootsOrTheUsers) {
    testsupport::TempDir dir;
    for (const char* name : {"mine.html", "theirs.html"})
        testsupport::writeFile(dir.file(name), "<html></html>");
    ::symlink(dir.file("theirs.html").c_str(), dir.file("link.html").c_str());
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.file("theirs.html").c_str(), 65534, 65534), 0);
    }
    auto q = [&](const char* name) { return QString::fromStdString(dir.file(name)); };
    EXPECT_EQ(firstOwnedFile({q("missing.html"), q("mine.html")}), dir.file("mine.html"));
    EXPECT_EQ(firstOwnedFile({q("missing.html")}), "");
    if (root) {
        EXPECT_EQ(firstOwnedFile({q("theirs.html"), q("link.html")}), "");
        EXPECT_EQ(firstOwnedFile({q("link.html"), q("mine.html")}), dir.file("mine.html"));
    }
}

} // namespace
