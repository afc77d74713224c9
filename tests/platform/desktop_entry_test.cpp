// The installed applications through GIO's index of desktop entries, over the fixture folders
// (each entry's Exec is a program every machine has: GIO leaves out entries whose program is
// missing), and the XDG base directories.

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "gio_folders.h"
#include "platform/desktop/desktop_entry.h"
#include "platform/platform.h"
#include "qt_support.h"
#include "support.h"
#include "xdg/xdg_dirs.h"

using namespace keyglide;
using testsupport::waitFor;

namespace {

const std::string homeFolder = testsupport::dataPath("desktop/home");
const std::string systemFolder = testsupport::dataPath("desktop/system");

} // namespace

TEST(XdgDirs, FollowTheVariablesAndIgnoreRelativeOnes) {
    struct Row {
        const char* name;
        const char *configHome, *dataHome, *configDirs, *dataDirs, *home;
        std::optional<std::string> config, data;
        std::vector<std::string> configFolders, dataFolders;
    };
    const Row rows[] = {
        {"set", "/c", "/d", "/x:/y", "/one:/two", "/home/u", "/c", "/d", {"/x", "/y"}, {"/one", "/two"}},
        {"unset",
         nullptr,
         nullptr,
         nullptr,
         nullptr,
         "/home/u",
         "/home/u/.config",
         "/home/u/.local/share",
         {"/etc/xdg"},
         {"/usr/local/share", "/usr/share"}},
        {"relative ones ignored",
         "c",
         "d",
         "x:/y",
         "/one:relative/ignored::/two",
         "/home/u",
         "/home/u/.config",
         "/home/u/.local/share",
         {"/y"},
         {"/one", "/two"}},
        {"empty lists take the defaults",
         "",
         "",
         "",
         "",
         "/home/u",
         "/home/u/.config",
         "/home/u/.local/share",
         {"/etc/xdg"},
         {"/usr/local/share", "/usr/share"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv a("XDG_CONFIG_HOME", row.configHome), b("XDG_DATA_HOME", row.dataHome),
            c("XDG_CONFIG_DIRS", row.configDirs), d("XDG_DATA_DIRS", row.dataDirs), e("HOME", row.home);
        EXPECT_EQ(xdg::configHome(), row.config);
        EXPECT_EQ(xdg::dataHome(), row.data);
        EXPECT_EQ(xdg::configDirs(), row.configFolders);
        EXPECT_EQ(xdg::dataDirs(), row.dataFolders);
    }
    // Without HOME, the account's home folder.
    testsupport::ScopedEnv noHome("HOME", std::nullopt), noData("XDG_DATA_HOME", std::nullopt);
    ASSERT_TRUE(xdg::home());
    EXPECT_EQ(xdg::dataHome(), *xdg::home() + "/.local/share");
}

TEST(DesktopEntry, InstalledApplicationsOfTheFixtureFolders) {
    USE_GIO_FOLDERS(folders, homeFolder, systemFolder);
    testsupport::ScopedEnv locale("LC_ALL", "C.UTF-8");
    std::vector<std::pair<std::string, std::string>> got;
    for (const DesktopEntry& e : installedApplications()) got.emplace_back(e.id, e.name);
    std::sort(got.begin(), got.end());
    // The home folder's gedit hides the system one, its hidden Firefox hides the system Firefox;
    // hidden, NoDisplay, link and broken entries are left out; a subfolder joins the id, and
    // the string type's escapes are undone.
    std::vector<std::pair<std::string, std::string>> expected = {{"kde4-kate", "Kate Escaped"},
                                                                 {"org.gnome.TextEditor", "Text Editor"},
                                                                 {"org.gnome.gedit", "My gedit"},
                                                                 {"org.xfce.mousepad", "Mousepad"}};
    EXPECT_EQ(got, expected);
}

TEST(DesktopEntry, OneApplicationByIdInTheMessagesLocale) {
    USE_GIO_FOLDERS(folders, homeFolder, systemFolder);
    struct Row {
        const char* name;
        std::string id;
        const char* locale;
        std::optional<std::string> shown;
    };
    const Row rows[] = {
        {"plain", "org.xfce.mousepad", "C.UTF-8", "Mousepad"},
        {"country before language", "org.gnome.TextEditor", "de_DE.UTF-8", "Texteditor"},
        {"language when the country has none", "org.gnome.TextEditor", "de_AT.UTF-8", "Editor"},
        {"only the language", "org.gnome.TextEditor", "fr_CA.UTF-8", "Éditeur de texte"},
        {"with its suffix", "org.gnome.TextEditor.desktop", "C.UTF-8", "Text Editor"},
        {"in a subfolder", "kde4-kate", "C.UTF-8", "Kate Escaped"},
        {"not shown in menus, still installed", "org.example.Helper", "C.UTF-8", "Background Helper"},
        {"hidden is deleted", "org.example.Hidden", "C.UTF-8", std::nullopt},
        {"hidden in the home folder", "firefox-esr", "C.UTF-8", std::nullopt},
        {"a link is no application", "org.example.Link", "C.UTF-8", std::nullopt},
        {"no group", "broken", "C.UTF-8", std::nullopt},
        {"not there", "com.example.Gone", "C.UTF-8", std::nullopt},
        {"no id", "", "C.UTF-8", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv locale("LC_ALL", row.locale);
        auto found = findApplication(row.id);
        EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, row.shown);
    }
    auto mousepad = findApplication("org.xfce.mousepad");
    ASSERT_TRUE(mousepad);
    EXPECT_EQ(mousepad->id, "org.xfce.mousepad");
    EXPECT_EQ(mousepad->icon, "org.xfce.mousepad");
    EXPECT_EQ(mousepad->startupWMClass, "Mousepad");
}

TEST(DesktopEntry, IndexResolvesWindowClasses) {
    USE_GIO_FOLDERS(folders, homeFolder, systemFolder);
    testsupport::application();
    ApplicationIndex index;
    EXPECT_EQ(index.resolve("Mousepad"), "org.xfce.mousepad");                // StartupWMClass
    EXPECT_EQ(index.resolve("ORG.GNOME.TEXTEDITOR"), "org.gnome.TextEditor"); // id, any case
    EXPECT_EQ(index.resolve("gedit"), "org.gnome.gedit");                     // last part of the id
    EXPECT_EQ(index.resolve("Firefox-esr"), "Firefox-esr");                   // only a hidden entry names it
    EXPECT_EQ(index.resolve("XTerm"), "XTerm");
    EXPECT_EQ(index.resolve(""), "");
}

// An application installed or removed while the program runs is seen once GIO tells of it.
TEST(DesktopEntry, IndexFollowsInstalledApplications) {
    testsupport::TempDir data;
    std::filesystem::create_directories(data.file("applications"));
    USE_GIO_FOLDERS(folders, data.path(), systemFolder);
    testsupport::application();
    ApplicationIndex index;
    EXPECT_EQ(index.resolve("Notes"), "Notes");
    const int read = index.generation();

    testsupport::writeFile(
        data.file("applications/com.example.Notes.desktop"),
        "[Desktop Entry]\nType=Application\nName=Notes\nExec=true\nStartupWMClass=Notes\n");
    ASSERT_TRUE(waitFor([&] { return index.generation() > read; })) << "GIO told of no change";
    EXPECT_EQ(index.resolve("Notes"), "com.example.Notes");

    const int installed = index.generation();
    std::filesystem::remove(data.file("applications/com.example.Notes.desktop"));
    ASSERT_TRUE(waitFor([&] { return index.generation() > installed; }));
    EXPECT_EQ(index.resolve("Notes"), "Notes");
}

// Keyglide's own window is never counted, whatever its class's case, whether or not its desktop
// entry is installed (a build run from its folder has none), and whatever the probe makes of the
// class: the process id alone tells.
TEST(DesktopEntry, TheOwnWindowIsKnownWithOrWithoutItsDesktopEntry) {
    // The installed entry as shipped, with an Exec every machine has (GIO hides entries whose
    // program is missing).
    std::string shipped =
        testsupport::readFile(std::string(KEYGLIDE_RESOURCES) + "/app.keyglide.Keyglide.desktop");
    const auto exec = shipped.find("\nExec=keyglide\n");
    ASSERT_NE(exec, std::string::npos);
    shipped.replace(exec, std::string("\nExec=keyglide\n").size(), "\nExec=true\n");
    const std::string tool =
        "[Desktop Entry]\nType=Application\nName=Tool\nExec=true\nStartupWMClass=toolbox\n";

    constexpr int64_t own = 4321, other = 99;
    struct Row {
        const char* name;
        bool installed;
        std::string windowClass;
        int64_t pid;
        std::string id; // what the index makes of the class
        bool own;
    };
    const Row rows[] = {
        {"installed, the class as Qt sets it", true, "Keyglide", own, "app.keyglide.Keyglide", true},
        {"installed, the class as StartupWMClass writes it", true, "keyglide", own, "app.keyglide.Keyglide",
         true},
        {"installed, the class in capitals", true, "KEYGLIDE", own, "app.keyglide.Keyglide", true},
        {"installed, no process id on the window", true, "Keyglide", 0, "app.keyglide.Keyglide", true},
        {"not installed, the bare class", false, "Keyglide", own, "Keyglide", true},
        {"not installed, the bare class without a process id", false, "keyglide", 0, "keyglide", true},
        {"not installed, another class but our process", false, "Qt6-app", own, "Qt6-app", true},
        {"another program", true, "Mousepad", other, "org.xfce.mousepad", false},
        {"another program of a similar name", false, "Keyglider", other, "Keyglider", false},
        {"StartupWMClass in another case", true, "Toolbox", other, "org.example.Tool", false},
    };
    // GIO takes its folders once per process: the entries come and go in one folder.
    testsupport::TempDir data;
    std::filesystem::create_directories(data.file("applications"));
    USE_GIO_FOLDERS(folders, data.path(), systemFolder);
    testsupport::application();
    ApplicationIndex index;
    for (bool installed : {false, true}) {
        if (installed) {
            const int read = index.generation();
            testsupport::writeFile(data.file("applications/app.keyglide.Keyglide.desktop"), shipped);
            testsupport::writeFile(data.file("applications/org.example.Tool.desktop"), tool);
            ASSERT_TRUE(waitFor([&] {
                return index.generation() > read && index.resolve("Toolbox") == "org.example.Tool" &&
                       index.resolve("Keyglide") == "app.keyglide.Keyglide";
            })) << "GIO told of no change";
        }
        for (const Row& row : rows) {
            if (row.installed != installed) continue;
            SCOPED_TRACE(row.name);
            const std::string id = index.resolve(row.windowClass);
            EXPECT_EQ(id, row.id);
            EXPECT_EQ(isOwnApplication(FrontApplication{id, row.pid}, own), row.own);
        }
    }
    EXPECT_FALSE(isOwnApplication(FrontApplication{"org.xfce.mousepad", 0}, 0))
        << "an unknown pid is no match";
}
