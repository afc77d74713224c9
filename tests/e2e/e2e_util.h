#pragma once

// What the end-to-end tests share: a home of the test's own for the Monitor, and ways to feed
// and read it.

#include <cstdint>
#include <string>

#include "platform/key_event.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "qt_support.h"
#include "rows.h"
#include "support.h"
#include "testing/fakes.h"
#include <glide/counter.h>

namespace testsupport {

// Config and data folders of the test's own, and the settings file in them.
struct MonitorHome {
    QCoreApplication& app = application(); // before the first QObject
    TempDir config, data;
    ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv dataEnv{"XDG_DATA_HOME", data.path()};
    keyglide::Settings settings{QString::fromStdString(config.file("Keyglide/Keyglide.conf"))};
};

// Fakes for every part, but the system's own time zone and clock.
struct SystemTimeFakePlatform : keyglide::FakePlatform {
    keyglide::SystemZone systemZone;
    keyglide::SystemClock systemClock;
    keyglide::Platform platform() {
        keyglide::Platform p = FakePlatform::platform();
        p.zone = &systemZone;
        p.clock = &systemClock;
        return p;
    }
};

// A typed letter, as an input source reports it.
inline keyglide::KeyEvent letter(const char* text = "a") {
    keyglide::KeyEvent e;
    e.type = keyglide::event_type::keyDown;
    e.keyCode = keyglide::key_code::other;
    e.characters = text;
    return e;
}

} // namespace testsupport
