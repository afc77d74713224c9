#include "fixture.h"

#include "history/history.h"

#include <sqlite3.h>

#include <QCoreApplication>

#include <ctime>

namespace keyglide::test {

Time local(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    tzset();
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

MonitorTest::MonitorTest()
    : m_configEnv("XDG_CONFIG_HOME", m_config.path()), m_dataEnv("XDG_DATA_HOME", m_data.path()),
      m_tz("TZ", "Europe/Berlin"), m_synthetic("KEYGLIDE_ALLOW_SYNTHETIC", std::nullopt) {
    m_fake.clock.setWall(local(2024, 3, 5, 14, 30, 0));
    m_fake.focus.setFrontmost(m_app, 4242);
}

MonitorTest::~MonitorTest() {
    m_monitor.reset();
    m_settings.reset();
}

Platform MonitorTest::platform() {
    Platform p = m_fake.platform();
    p.zone = &m_zone; // the calendar follows TZ, so the zone must too
    return p;
}

void MonitorTest::markStarted() {
    Settings settings;
    settings.setValue(settings_keys::started, true);
}

Monitor& MonitorTest::launch(bool preview) {
    m_monitor.reset();
    m_settings = std::make_unique<Settings>();
    m_monitor = std::make_unique<Monitor>(platform(), m_settings.get(), preview);
    return *m_monitor;
}

Monitor& MonitorTest::relaunch() {
    m_monitor->quit();
    return launch();
}

void MonitorTest::type(const std::string& text, int64_t stepMs) {
    size_t i = 0;
    while (i < text.size()) {
        size_t n = 1;
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        KeyEvent e;
        e.type = event_type::keyDown;
        e.keyCode = key_code::other;
        e.characters = text.substr(i, n);
        m_fake.clock.advance(stepMs);
        m_fake.input.feed(e);
        i += n;
    }
}

void MonitorTest::key(int64_t code, uint64_t flagBits, bool repeat) {
    KeyEvent e;
    e.type = event_type::keyDown;
    e.keyCode = code;
    e.flags = flagBits;
    e.autorepeat = repeat;
    m_fake.clock.advance(100);
    m_fake.input.feed(e);
}

void MonitorTest::flags(int64_t code, uint64_t flagBits) {
    KeyEvent e;
    e.type = event_type::flagsChanged;
    e.keyCode = code;
    e.flags = flagBits;
    m_fake.clock.advance(100);
    m_fake.input.feed(e);
}

void MonitorTest::click() {
    KeyEvent e;
    e.type = event_type::leftMouseDown;
    m_fake.clock.advance(100);
    m_fake.input.feed(e);
}

std::string MonitorTest::dataFile() const {
    return m_data.path() + "/Keyglide/hours.sqlite";
}

glide::Rows MonitorTest::stored() {
    if (m_monitor && m_monitor->history()) m_monitor->history()->drain();
    history::History reader;
    return reader.load();
}

void MonitorTest::sql(const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dataFile().c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error);
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

} // namespace keyglide::test
