#pragma once

// Desktop-entry folders for tests of what GIO reads. GIO takes the XDG folders from the
// environment once per process, at its first use; ctest runs each test in a process of its own,
// so a test sets its folders first. Where an earlier test of the same process fixed other
// folders, the test is skipped, not run against the wrong ones.

#include <glib.h>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support.h"

namespace testsupport {

class GioFolders {
public:
    GioFolders(const std::string& dataHome, const std::string& dataDirs, const std::string& configHome = {},
               const std::string& configDirs = {})
        : m_dataHome("XDG_DATA_HOME", dataHome), m_dataDirs("XDG_DATA_DIRS", dataDirs),
          m_language("LANGUAGE", std::nullopt) {
        // The configuration folders only when given: the suite's own stand for the user's.
        if (!configHome.empty()) m_configHome.emplace("XDG_CONFIG_HOME", configHome);
        if (!configDirs.empty()) m_configDirs.emplace("XDG_CONFIG_DIRS", configDirs);
    }

    // Whether GIO reads these folders in this process; the test skips when it does not.
    bool inEffect() const {
        const char* dataDirs = std::getenv("XDG_DATA_DIRS");
        const char* configHome = std::getenv("XDG_CONFIG_HOME");
        const char* configDirs = std::getenv("XDG_CONFIG_DIRS");
        return g_get_user_data_dir() == std::string(std::getenv("XDG_DATA_HOME")) && dataDirs &&
               joined(g_get_system_data_dirs()) == dataDirs &&
               (!configHome || g_get_user_config_dir() == std::string(configHome)) &&
               (!configDirs || joined(g_get_system_config_dirs()) == configDirs);
    }

private:
    // As the variable lists them. Appended piece by piece: GCC 12 takes `":" + std::string(...)`
    // for an overlapping copy (-Wrestrict) when it inlines it.
    static std::string joined(const char* const* dirs) {
        std::string all;
        for (; dirs && *dirs; ++dirs) {
            if (!all.empty()) all += ':';
            all += *dirs;
        }
        return all;
    }

    ScopedEnv m_dataHome, m_dataDirs, m_language;
    std::optional<ScopedEnv> m_configHome, m_configDirs;
};

} // namespace testsupport

// Sets the folders, or skips the test where this process already reads others.
#define USE_GIO_FOLDERS(name, ...)                                                                           \
    testsupport::GioFolders name{__VA_ARGS__};                                                               \
    if (!name.inEffect())                                                                                    \
    GTEST_SKIP() << "GIO read other folders earlier in this process; ctest runs this "                       \
                    "test alone"
