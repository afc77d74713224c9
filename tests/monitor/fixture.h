#pragma once

#include "monitor/monitor.h"

#include "platform/settings.h"
#include "platform/system.h"
#include "testing/fakes.h"
#include "testing/replay_input_source.h"

#include <rows.h>
#include <support.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace keyglide::test {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// Wall-clock time of a local date and time in the zone of TZ.
Time local(int year, int month, int day, int hour, int minute, int second);

// A monitor over fakes, real settings in a temporary XDG_CONFIG_HOME and a real History in a
// temporary XDG_DATA_HOME, in a zone with daylight saving time.
class MonitorTest : public testing::Test {
public:
    MonitorTest();
    ~MonitorTest() override;

    Platform platform();
    // Setup finished, as a later launch finds it.
    void markStarted();
    Monitor& launch(bool preview = false);
    Monitor& relaunch();

    // Key events, each 100 ms after the one before.
    void type(const std::string& text, int64_t stepMs = 100);
    void key(int64_t code, uint64_t flags = 0, bool repeat = false);
    void flags(int64_t code, uint64_t flags);
    void click();

    std::string dataFile() const;
    // What the database holds now, read by a History of its own once the monitor's saves are done.
    glide::Rows stored();
    // Runs statements on the database through a connection of its own.
    void sql(const std::string& statements);

    testsupport::TempDir m_config;
    testsupport::TempDir m_data;
    testsupport::ScopedEnv m_configEnv;
    testsupport::ScopedEnv m_dataEnv;
    testsupport::ScopedEnv m_tz;
    testsupport::ScopedEnv m_synthetic;
    FakePlatform m_fake;
    SystemZone m_zone;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<Monitor> m_monitor;
    std::string m_app = "org.gnome.TextEditor";
};

using testsupport::sumOf;

} // namespace keyglide::test
