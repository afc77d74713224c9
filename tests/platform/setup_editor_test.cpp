#include <filesystem>

#include <gtest/gtest.h>

#include "platform/desktop/setup_editor.h"
#include "support.h"

using namespace keyglide;

namespace {
struct Fixtures {
    testsupport::ScopedEnv home{"XDG_DATA_HOME", testsupport::dataPath("desktop/home")};
    testsupport::ScopedEnv dirs{"XDG_DATA_DIRS", testsupport::dataPath("desktop/system")};
};
} // namespace

TEST(SetupEditor, MatchesTheDefaultAndTheWellKnownEditors) {
    Fixtures f;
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
    Fixtures f;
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
    testsupport::ScopedEnv home("XDG_DATA_HOME", empty.path());
    testsupport::ScopedEnv dirs("XDG_DATA_DIRS", empty.path());
    DesktopSetupEditor editor(std::nullopt);
    EXPECT_EQ(editor.name(), "Text Editor");
    EXPECT_TRUE(editor.matches("org.gnome.TextEditor"));
}

TEST(SetupEditor, DefaultFromXdgMime) {
    // xdg-mime reads the user's mimeapps.list and takes an entry only when its program exists.
    testsupport::TempDir dir;
    testsupport::writeFile(
        dir.file("mimeapps.list"),
        "[Added Associations]\ntext/plain=org.xfce.mousepad.desktop\n"
        "[Default Applications]\ntext/plain=com.example.Gone.desktop;com.example.Notes.desktop\n");
    std::filesystem::create_directories(dir.file("data/applications"));
    testsupport::writeFile(dir.file("data/applications/com.example.Notes.desktop"),
                           "[Desktop Entry]\nType=Application\nName=Notes\nExec=sh\nMimeType=text/plain;\n");
    testsupport::ScopedEnv configHome("XDG_CONFIG_HOME", dir.path());
    testsupport::ScopedEnv configDirs("XDG_CONFIG_DIRS", dir.file("none"));
    testsupport::ScopedEnv home("XDG_DATA_HOME", dir.file("data"));
    testsupport::ScopedEnv dirs("XDG_DATA_DIRS", testsupport::dataPath("desktop/system"));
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
