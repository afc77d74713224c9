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

std::string sourcePage(const std::string& relative) {
    return QFileInfo(QString::fromStdString(testsupport::dataPath("../../resources/help/" + relative)))
        .canonicalFilePath()
        .toStdString();
}

// The language a page says it is in (<html lang="…">).
std::string pageLanguage(const std::string& path) {
    const std::string text = testsupport::readFile(path);
    const std::string mark = "<html lang=\"";
    const size_t start = text.find(mark);
    if (start == std::string::npos) return {};
    const size_t end = text.find('"', start + mark.size());
    return end == std::string::npos ? std::string()
                                    : text.substr(start + mark.size(), end - start - mark.size());
}

// Run from the build tree, the page is the source tree's, in the language asked for, else English;
// the data folders of the environment are not looked at.
TEST(InputBackend, HelpPageComesFromTheProgramsOwnPlacesInItsLanguage) {
    testsupport::application();
    testsupport::TempDir data;
    ASSERT_EQ(testsupport::run({"mkdir", "-p", data.file("keyglide/help/de")}), 0);
    testsupport::writeFile(data.file("keyglide/help/input-permission.html"), "<html></html>");
    testsupport::writeFile(data.file("keyglide/help/de/input-permission.html"), "<html></html>");
    testsupport::ScopedEnv dirs("XDG_DATA_DIRS", data.path());
    testsupport::ScopedEnv home("XDG_DATA_HOME", data.path());
    struct Row {
        const char* language;
        const char* page;
        const char* pageLanguage;
    };
    const Row rows[] = {
        {"en", "input-permission.html", "en"},
        {"de", "de/input-permission.html", "de"},
        {"ja", "ja/input-permission.html", "ja"},
        {"pt", "pt/input-permission.html", "pt"},
        {"xx", "input-permission.html", "en"},
        {"", "input-permission.html", "en"},
        // A code is a folder's name only when it is nothing else.
        {"../help/de", "input-permission.html", "en"},
        {"DE", "input-permission.html", "en"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        const std::string page = inputPermissionHelpPage(QString::fromUtf8(row.language));
        ASSERT_FALSE(page.empty());
        EXPECT_EQ(page, sourcePage(row.page));
        EXPECT_EQ(pageLanguage(page), row.pageLanguage);
    }
}

// The page opened is in the language handed over, asked again each time; English without one.
TEST(InputBackend, HelpPageFollowsTheLanguageHandedOver) {
    testsupport::application();
    EXPECT_EQ(inputPermissionHelpPage(), sourcePage("input-permission.html"));
    static QString language;
    setHelpLanguage([] { return language; });
    language = QStringLiteral("fr");
    EXPECT_EQ(inputPermissionHelpPage(), sourcePage("fr/input-permission.html"));
    language = QStringLiteral("uk");
    EXPECT_EQ(inputPermissionHelpPage(), sourcePage("uk/input-permission.html"));
    setHelpLanguage(nullptr);
    EXPECT_EQ(inputPermissionHelpPage(), sourcePage("input-permission.html"));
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
