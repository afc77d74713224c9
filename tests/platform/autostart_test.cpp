#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <glib.h>

#include "platform/desktop/autostart_entry.h"
#include "support.h"

using namespace keyglide;

namespace {

// The entry's keys as a desktop-entry reader sees them; "<none>" for no entry or no such key.
std::string keyOf(const std::string& text, const char* key) {
    GKeyFile* file = g_key_file_new();
    std::string value = "<none>";
    if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
        if (char* v = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr)) {
            value = v;
            g_free(v);
        }
    }
    g_key_file_free(file);
    return value;
}

class Autostart : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
    testsupport::ScopedEnv system{"XDG_CONFIG_DIRS", dir.file("xdg")};
    std::string entry = dir.file("config/autostart/app.keyglide.Keyglide.desktop");
    std::string systemEntry = dir.file("xdg/autostart/app.keyglide.Keyglide.desktop");
};
} // namespace

TEST_F(Autostart, EnableWritesAnEntryThatStartsTheProgram) {
    AutostartEntry login("/opt/key glide/bin/keyglide");
    EXPECT_EQ(AutostartEntry::path(), entry);
    EXPECT_FALSE(login.enabled());
    ASSERT_TRUE(login.enable());
    EXPECT_TRUE(login.enabled());
    std::string text = testsupport::readFile(entry);
    EXPECT_EQ(keyOf(text, "Type"), "Application");
    EXPECT_EQ(keyOf(text, "Hidden"), "false");
    EXPECT_EQ(keyOf(text, "Exec"), "\"/opt/key glide/bin/keyglide\"");
    EXPECT_NE(text.find("Exec=\"/opt/key glide/bin/keyglide\"\n"), std::string::npos) << text;
    // Enabling twice is fine.
    EXPECT_TRUE(login.enable());
    EXPECT_TRUE(login.enabled());
}

TEST_F(Autostart, DisableRemovesTheEntry) {
    AutostartEntry login("/usr/bin/keyglide");
    ASSERT_TRUE(login.enable());
    ASSERT_TRUE(login.disable());
    EXPECT_FALSE(login.enabled());
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Disabling what is not there succeeds.
    EXPECT_TRUE(login.disable());
}

TEST_F(Autostart, EnabledFollowsWhatIsOnDisk) {
    struct Row {
        const char* name;
        std::optional<std::string> own, system;
        bool enabled;
    };
    const Row rows[] = {
        {"nothing", std::nullopt, std::nullopt, false},
        {"own entry", "[Desktop Entry]\nType=Application\nExec=k\n", std::nullopt, true},
        {"own entry hidden", "[Desktop Entry]\nType=Application\nHidden=true\n", std::nullopt, false},
        {"own entry not hidden", "[Desktop Entry]\nHidden=false\n", std::nullopt, true},
        {"not a desktop entry", "garbage\n", std::nullopt, false},
        {"system entry", std::nullopt, "[Desktop Entry]\nType=Application\n", true},
        {"own hidden hides the system one", "[Desktop Entry]\nHidden=true\n", "[Desktop Entry]\n", false},
    };
    AutostartEntry login("/usr/bin/keyglide");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dir.file("config"));
        std::filesystem::remove_all(dir.file("xdg"));
        if (row.own) {
            std::filesystem::create_directories(dir.file("config/autostart"));
            testsupport::writeFile(entry, *row.own);
        }
        if (row.system) {
            std::filesystem::create_directories(dir.file("xdg/autostart"));
            testsupport::writeFile(systemEntry, *row.system);
        }
        EXPECT_EQ(login.enabled(), row.enabled);
    }
}

TEST_F(Autostart, DisableHidesASystemWideEntry) {
    std::filesystem::create_directories(dir.file("xdg/autostart"));
    testsupport::writeFile(systemEntry, "[Desktop Entry]\nType=Application\nExec=keyglide\n");
    AutostartEntry login("/usr/bin/keyglide");
    ASSERT_TRUE(login.enabled());
    ASSERT_TRUE(login.disable());
    EXPECT_FALSE(login.enabled());
    EXPECT_EQ(keyOf(testsupport::readFile(entry), "Hidden"), "true");
    ASSERT_TRUE(login.enable());
    EXPECT_TRUE(login.enabled());
}

TEST_F(Autostart, UnwritableFolderFailsAndLeavesTheOldEntry) {
    if (geteuid() == 0) {
        // Root writes through permissions; make the folder's place a file instead.
        testsupport::writeFile(dir.file("config"), "not a folder");
        AutostartEntry login("/usr/bin/keyglide");
        EXPECT_FALSE(login.enable());
        EXPECT_FALSE(login.enabled());
        return;
    }
    AutostartEntry login("/usr/bin/keyglide");
    ASSERT_TRUE(login.enable());
    chmod(dir.file("config/autostart").c_str(), 0500);
    EXPECT_FALSE(login.disable());
    EXPECT_TRUE(login.enabled());
    chmod(dir.file("config/autostart").c_str(), 0700);
}

TEST(AutostartExec, QuotingOfTheProgramPath) {
    struct Row {
        const char* program;
        const char* exec;
    };
    const Row rows[] = {
        {"/usr/bin/keyglide", R"("/usr/bin/keyglide")"}, {"/opt/a b/keyglide", R"("/opt/a b/keyglide")"},
        {"/opt/$HOME/k", R"("/opt/\\$HOME/k")"},         {"/opt/100%/k", R"("/opt/100%%/k")"},
        {"/opt/q\"uote/k", R"("/opt/q\\"uote/k")"},      {"/opt/back\\slash/k", R"("/opt/back\\\\slash/k")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        EXPECT_EQ(execValue(row.program), row.exec);
    }
}

// A newline in the program path would end the Exec line and put the rest in as a key of its own.
TEST_F(Autostart, ControlCharactersCannotInjectKeys) {
    struct Row {
        const char* name;
        std::string program;
        std::optional<std::string> exec;
    };
    const Row rows[] = {
        {"newline", "/opt/k\nHidden=true\nExec=/tmp/evil", R"("/opt/k\nHidden=true\nExec=/tmp/evil")"},
        {"tab and carriage return", "/opt/a\tb\rc", R"("/opt/a\tb\rc")"},
        {"another control character", "/opt/k\x01", std::nullopt},
        {"delete", "/opt/k\x7f", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(execValue(row.program), row.exec);
        std::filesystem::remove(entry);
        AutostartEntry login(row.program);
        EXPECT_EQ(login.enable(), row.exec.has_value());
        if (!row.exec) {
            EXPECT_FALSE(std::filesystem::exists(entry));
            continue;
        }
        const std::string text = testsupport::readFile(entry);
        EXPECT_NE(text.find("Exec=" + *row.exec + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("\nHidden=true"), std::string::npos) << text;
        EXPECT_EQ(text.find("\nExec=/tmp"), std::string::npos) << text;
        EXPECT_EQ(keyOf(text, "Hidden"), "false");
        EXPECT_TRUE(login.enabled());
    }
}
