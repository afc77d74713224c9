#pragma once

// What the input-source tests compare: the monitor's events reduced to the fields a row names,
// printed readably, and an environment where the machine's keyboard settings cannot leak in.

#include <cctype>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/key_event.h"
#include "support.h"

namespace testsupport::input {

namespace flag = keyglide::flag;
namespace key_code = keyglide::key_code;

constexpr uint32_t kd = keyglide::event_type::keyDown;
constexpr uint32_t fc = keyglide::event_type::flagsChanged;
constexpr int64_t other = key_code::other;
constexpr uint64_t lshift = flag::leftShift;
constexpr uint64_t lctrl = flag::control | flag::leftControl;
constexpr uint64_t altgr = flag::option | flag::rightOption;

// One event as a row expects it; each test fills in the fields it checks.
struct Ev {
    uint32_t type;
    int64_t code;
    uint64_t flags;
    std::string chars;
    bool repeat = false;
    int64_t sourceState = 1;
    bool operator==(const Ev&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Ev& e) {
    os << "{type " << e.type << ", code " << e.code << ", flags 0x" << std::hex << e.flags << std::dec
       << ", \"";
    for (unsigned char c : e.chars) {
        if (c < 0x20 || c == 0x7f)
            os << "\\x" << std::hex << int(c) << std::dec;
        else
            os << c;
    }
    os << "\"" << (e.repeat ? ", repeat" : "");
    if (e.sourceState != 1) os << ", source " << e.sourceState;
    return os << "}";
}

// The same event flagged as an autorepeat.
inline Ev R(Ev e) {
    e.repeat = true;
    return e;
}

// The same event from a synthetic source.
inline Ev synthetic(Ev e) {
    e.sourceState = -1;
    return e;
}

// A parameterised row's name as a test name: anything but letters and digits becomes '_'.
template <class Row> std::string rowName(const ::testing::TestParamInfo<Row>& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// A home of its own, the system's X locale data, and no keyboard or compose settings from the
// environment, for as long as it lives.
class SealedXkbEnv {
public:
    SealedXkbEnv() {
        for (const char* name :
             {"XKB_DEFAULT_RULES", "XKB_DEFAULT_MODEL", "XKB_DEFAULT_LAYOUT", "XKB_DEFAULT_VARIANT",
              "XKB_DEFAULT_OPTIONS", "XKB_CONFIG_ROOT", "XCOMPOSEFILE"})
            m_env.push_back(std::make_unique<ScopedEnv>(name, std::nullopt));
        m_env.push_back(std::make_unique<ScopedEnv>("HOME", m_home.path()));
        m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_home.path()));
        m_env.push_back(std::make_unique<ScopedEnv>("XLOCALEDIR", "/usr/share/X11/locale"));
    }

private:
    TempDir m_home;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};

} // namespace testsupport::input
