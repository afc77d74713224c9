#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/desktop/desktop_entry.h"
#include "support.h"

using namespace keyglide;

TEST(DesktopEntry, Parsing) {
    struct Row {
        const char* name;
        std::string text, locale;
        bool parsed;
        std::string entryName, icon, wmClass;
        bool hidden, noDisplay, application;
    };
    const Row rows[] = {
        {"plain application", "[Desktop Entry]\nType=Application\nName=Editor\nIcon=ed\nStartupWMClass=Ed\n",
         "", true, "Editor", "ed", "Ed", false, false, true},
        {"country before language", "[Desktop Entry]\nName=Editor\nName[de]=A\nName[de_DE]=B\n",
         "de_DE.UTF-8", true, "B", "", "", false, false, false},
        {"language when the country has none", "[Desktop Entry]\nName=Editor\nName[de]=A\nName[fr]=F\n",
         "de_AT.UTF-8", true, "A", "", "", false, false, false},
        {"modifier first", "[Desktop Entry]\nName=Serbian\nName[sr]=C\nName[sr@latin]=L\n",
         "sr_RS.UTF-8@latin", true, "L", "", "", false, false, false},
        {"C locale takes the plain name", "[Desktop Entry]\nName[de]=A\nName=Plain\n", "C.UTF-8", true,
         "Plain", "", "", false, false, false},
        {"other groups ignored", "[Desktop Entry]\nName=Main\n[Desktop Action x]\nName=Action\nHidden=true\n",
         "", true, "Main", "", "", false, false, false},
        {"comments and blanks", "# c\n\n[Desktop Entry]\n# Name=No\n  Name = Spaced  \n", "", true, "Spaced",
         "", "", false, false, false},
        {"escapes", "[Desktop Entry]\nName=A\\sB\\\\C\n", "", true, "A B\\C", "", "", false, false, false},
        {"hidden and nodisplay", "[Desktop Entry]\nHidden=true\nNoDisplay=true\n", "", true, "", "", "", true,
         true, false},
        {"false is false", "[Desktop Entry]\nHidden=false\nNoDisplay=false\n", "", true, "", "", "", false,
         false, false},
        {"no group", "Name=Nothing\n", "", false, "", "", "", false, false, false},
        {"empty", "", "", false, "", "", "", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto e = parseDesktopEntry(row.text, "x", row.locale);
        ASSERT_EQ(e.has_value(), row.parsed);
        if (!e) continue;
        EXPECT_EQ(e->id, "x");
        EXPECT_EQ(e->name, row.entryName);
        EXPECT_EQ(e->icon, row.icon);
        EXPECT_EQ(e->startupWMClass, row.wmClass);
        EXPECT_EQ(e->hidden, row.hidden);
        EXPECT_EQ(e->noDisplay, row.noDisplay);
        EXPECT_EQ(e->application, row.application);
    }
}

TEST(DesktopEntry, FileIds) {
    EXPECT_EQ(desktopFileId("org.gnome.gedit.desktop"), "org.gnome.gedit");
    EXPECT_EQ(desktopFileId("kde4/kate.desktop"), "kde4-kate");
    EXPECT_EQ(desktopFileId("a/b/c.desktop"), "a-b-c");
}

TEST(DesktopEntry, FoldersFollowXdgVariables) {
    testsupport::ScopedEnv home("XDG_DATA_HOME", "/home/u/data");
    testsupport::ScopedEnv dirs("XDG_DATA_DIRS", "/one:relative/ignored::/two");
    std::vector<std::string> expected = {"/home/u/data/applications", "/one/applications",
                                         "/two/applications"};
    EXPECT_EQ(applicationFolders(), expected);
    testsupport::ScopedEnv noHome("XDG_DATA_HOME", std::nullopt);
    testsupport::ScopedEnv noDirs("XDG_DATA_DIRS", std::nullopt);
    testsupport::ScopedEnv userHome("HOME", "/home/u");
    expected = {"/home/u/.local/share/applications", "/usr/local/share/applications",
                "/usr/share/applications"};
    EXPECT_EQ(applicationFolders(), expected);
}

TEST(DesktopEntry, InstalledApplicationsOfTheFixtureFolders) {
    testsupport::ScopedEnv home("XDG_DATA_HOME", testsupport::dataPath("desktop/home"));
    testsupport::ScopedEnv dirs("XDG_DATA_DIRS", testsupport::dataPath("desktop/system"));
    testsupport::ScopedEnv locale("LC_ALL", "C.UTF-8");
    std::vector<std::pair<std::string, std::string>> got;
    for (const DesktopEntry& e : installedApplications()) got.emplace_back(e.id, e.name);
    std::sort(got.begin(), got.end());
    // The home folder's gedit hides the system one, its hidden Firefox hides the system Firefox;
    // hidden, NoDisplay, link and broken entries are left out.
    std::vector<std::pair<std::string, std::string>> expected = {{"kde4-kate", "Kate Escaped"},
                                                                 {"org.gnome.TextEditor", "Text Editor"},
                                                                 {"org.gnome.gedit", "My gedit"},
                                                                 {"org.xfce.mousepad", "Mousepad"}};
    EXPECT_EQ(got, expected);
}

TEST(DesktopEntry, IndexResolvesWindowClasses) {
    testsupport::ScopedEnv home("XDG_DATA_HOME", testsupport::dataPath("desktop/home"));
    testsupport::ScopedEnv dirs("XDG_DATA_DIRS", testsupport::dataPath("desktop/system"));
    ApplicationIndex index;
    EXPECT_EQ(index.resolve("Mousepad"), "org.xfce.mousepad");                // StartupWMClass
    EXPECT_EQ(index.resolve("ORG.GNOME.TEXTEDITOR"), "org.gnome.TextEditor"); // id, any case
    EXPECT_EQ(index.resolve("gedit"), "org.gnome.gedit");                     // last part of the id
    EXPECT_EQ(index.resolve("Firefox-esr"), "Firefox-esr");                   // only a hidden entry names it
    EXPECT_EQ(index.resolve("XTerm"), "XTerm");
    EXPECT_EQ(index.resolve(""), "");
}
