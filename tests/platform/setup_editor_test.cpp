#include <filesystem>

#include <gtest/gtest.h>

#include "gio_folders.h"
#include "platform/desktop/setup_editor.h"
#include "support.h"

using namespace keyglide;

#define USE_FIXTURE_FOLDERS(name)                                                                            \
    USE_GIO_FOLDERS(name, testsupport::dataPath("desktop/home"), testsupport::dataPath("desktop/system"))

TEST(SetupEditor, MatchesTheDefaultAndTheWellKnownEditors) {
    USE_FIXTURE_FOLDERS(folders);
    DesktopSetupEditor editor(std::string("com.example.Notes.desktop"));
    struct Row {
        const char* id;
        bool matches;
    };
    const Row rows[] = {
        {"com.example.Notes", true},
        {"com.example.Notes.desktop", true},
        {"org.gnome.TextEditor", true},
        {"org.gnome.gedit", true},
        {"org.kde.kate", true},
        {"org.kde.kwrite", true},
        {"org.xfce.mousepad", true},
        {"pluma", true},
        {"xed", true},
        {"Mousepad", true},
        {"Gedit", true},
        {"gnome-text-editor", true},
        {"firefox-esr", false},
        {"org.gnome.Terminal", false},
        {"", false},
        {"com.example", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(editor.matches(row.id), row.matches);
    }
}

TEST(SetupEditor, NameFromTheDesktopEntry) {
    USE_FIXTURE_FOLDERS(folders);
    struct Row {
        const char* name;
        std::optional<std::string> defaultEditor;
        const char* locale;
        std::string shown;
    };
    const Row rows[] = {
        {"the default editor's name", "org.xfce.mousepad.desktop", "C.UTF-8", "Mousepad"},
        {"localized", "org.gnome.TextEditor", "de_DE.UTF-8", "Texteditor"},
        {"language only", "org.gnome.TextEditor", "fr_CA.UTF-8", "Éditeur de texte"},
        {"no default: the first well-known editor installed", std::nullopt, "C.UTF-8", "Text Editor"},
        {"a default without entry: the first well-known one", "com.example.Gone", "C.UTF-8", "Text Editor"},
        {"the user's own entry wins", "org.gnome.gedit", "C.UTF-8", "My gedit"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv locale("LC_ALL", row.locale);
        DesktopSetupEditor editor(row.defaultEditor);
        EXPECT_EQ(editor.name(), row.shown);
    }
}

TEST(SetupEditor, GenericNameWithoutAnyEditor) {
    testsupport::TempDir empty;
    USE_GIO_FOLDERS(folders, empty.path(), empty.path());
    DesktopSetupEditor editor(std::nullopt);
    EXPECT_EQ(editor.name(), "") << "the view names it in the interface language";
    EXPECT_TRUE(editor.matches("org.gnome.TextEditor"));
}

TEST(SetupEditor, DefaultFromTheUsersMimeApps) {
    // The user's mimeapps.list names the default; an entry counts only when it is installed.
    testsupport::TempDir dir;
    testsupport::writeFile(
        dir.file("mimeapps.list"),
        "[Added Associations]\ntext/plain=org.xfce.mousepad.desktop\n"
        "[Default Applications]\ntext/plain=com.example.Gone.desktop;com.example.Notes.desktop\n");
    std::filesystem::create_directories(dir.file("data/applications"));
    testsupport::writeFile(dir.file("data/applications/com.example.Notes.desktop"),
                           "[Desktop Entry]\nType=Application\nName=Notes\nExec=sh\nMimeType=text/plain;\n");
    USE_GIO_FOLDERS(folders, dir.file("data"), testsupport::dataPath("desktop/system"), dir.path(),
                    dir.file("none"));
    testsupport::ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    testsupport::ScopedEnv session("DESKTOP_SESSION", std::nullopt);
    testsupport::ScopedEnv kde("KDE_FULL_SESSION", std::nullopt);
    testsupport::ScopedEnv gnome("GNOME_DESKTOP_SESSION_ID", std::nullopt);
    auto found = DesktopSetupEditor::queryDefaultEditor();
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "com.example.Notes");
    DesktopSetupEditor editor;
    EXPECT_EQ(editor.name(), "Notes");
    EXPECT_TRUE(editor.matches("com.example.Notes"));
}
