// The evdev source on a recorded keyboard under umockdev: udev finds it, libevdev identifies it,
// the recorded events are read from its node and arrive as the monitor's events.
//
// The test program runs itself under umockdev-run; the child half does the reading.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <thread>
#include <unistd.h>

#include "evdev_test_util.h"
#include "platform/evdev/evdev_input.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using namespace testsupport::input;

namespace {

struct DeviceRow {
    const char* name;
    const char* sysfsDevice; // the input device's sysfs path
    const char* deviceName;
    const char* events;
    std::vector<Ev> expected;
};

void PrintTo(const DeviceRow& row, std::ostream* os) {
    *os << row.name;
}

const DeviceRow deviceRows[] = {
    {"built-in keyboard", "/devices/platform/i8042/serio0/input/input3", "Keyglide Test Keyboard",
     "us-typing.evemu",
     // The recording up to the held key.
     std::vector<Ev>(usTyping.begin(), usTyping.begin() + usTypingBeforeTheHeldKey)},
    // The device answers the resync after the loss: no key is down.
    {"lost events resynced from the device",
     "/devices/platform/i8042/serio0/input/input3",
     "Keyglide Test Keyboard",
     "dropped.evemu",
     {{fc, key_code::leftShift, lshift, ""}, {fc, key_code::leftShift, 0, ""}, {kd, other, 0, "i"}}},
    {"virtual keyboard is synthetic",
     "/devices/virtual/input/input9",
     "Typing Robot",
     "dropped.evemu",
     {synthetic({fc, key_code::leftShift, lshift, ""}), synthetic({fc, key_code::leftShift, 0, ""}),
      synthetic({kd, other, 0, "i"})}},
    // Its ids are not keyd's, and no real keyboard is grabbed.
    {"a virtual keyboard with a remapper's name alone is synthetic",
     "/devices/virtual/input/input9",
     "keyd virtual keyboard",
     "dropped.evemu",
     {synthetic({fc, key_code::leftShift, lshift, ""}), synthetic({fc, key_code::leftShift, 0, ""}),
      synthetic({kd, other, 0, "i"})}},
};

std::string replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class RecordedKeyboard : public ::testing::TestWithParam<DeviceRow> {};

TEST_P(RecordedKeyboard, EventsArriveThroughTheDeviceNode) {
    if (!testsupport::haveProgram("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
    const DeviceRow& row = GetParam();
    testsupport::TempDir dir;
    // The recorded keyboard, moved to the row's sysfs path and named after the row.
    std::string description = testsupport::readFile(testsupport::dataPath("evdev/keyboard.umockdev"));
    description = replace(description, "/devices/platform/i8042/serio0/input/input3", row.sysfsDevice);
    description = replace(description, "Keyglide Test Keyboard", row.deviceName);
    testsupport::writeFile(dir.file("keyboard.umockdev"), description);
    std::string ioctl = testsupport::readFile(testsupport::dataPath("evdev/keyboard.ioctl"));
    std::string name = row.deviceName;
    std::string nameLine = "EVIOCGNAME(0) " + std::to_string(name.size() + 1) + " " +
                           hex(name + std::string(255 - name.size(), '\0'));
    size_t at = ioctl.find("EVIOCGNAME(0)");
    ASSERT_NE(at, std::string::npos);
    ioctl.replace(at, ioctl.find('\n', at) - at, nameLine);
    testsupport::writeFile(dir.file("keyboard.ioctl"), ioctl);

    std::string out;
    int status = testsupport::run(
        {"umockdev-run", "-d", dir.file("keyboard.umockdev"), "-i",
         "/dev/input/event3=" + dir.file("keyboard.ioctl"), "-e",
         "/dev/input/event3=" + testsupport::dataPath("evdev/" + std::string(row.events)), "--",
         testsupport::selfPath(), "--gtest_filter=UmockdevChild.ReadsTheRecordedKeyboard"},
        &out,
        {"KEYGLIDE_UMOCKDEV_CASE=" + std::string(row.name), "HOME=" + dir.path(),
         "XDG_CONFIG_HOME=" + dir.path(), "XKB_DEFAULT_RULES=evdev", "XKB_DEFAULT_MODEL=pc105",
         "XKB_DEFAULT_LAYOUT=us", "XKB_DEFAULT_VARIANT=", "XKB_DEFAULT_OPTIONS=",
         "XLOCALEDIR=/usr/share/X11/locale", "WAYLAND_DISPLAY=",
         // No system bus: the keymap comes from the environment, as the child checks.
         "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir.file("no-bus"),
         // The preload library comes before the sanitizer runtime; its allocations are not ours.
         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Umockdev, RecordedKeyboard, ::testing::ValuesIn(deviceRows), rowName<DeviceRow>);

// The half that runs inside the testbed.
TEST(UmockdevChild, ReadsTheRecordedKeyboard) {
    const char* which = std::getenv("KEYGLIDE_UMOCKDEV_CASE");
    if (!which) GTEST_SKIP() << "runs only inside umockdev-run, started by RecordedKeyboard";
    const DeviceRow* row = nullptr;
    for (const DeviceRow& r : deviceRows)
        if (std::string(r.name) == which) row = &r;
    ASSERT_NE(row, nullptr) << which;

    testsupport::application();
    EXPECT_TRUE(EvdevPermission().permitted());
    EvdevInputSource source;
    std::vector<Ev> got;
    ASSERT_TRUE(source.attach([&](const KeyEvent& e) {
        got.push_back({e.type, e.keyCode, e.flags, e.characters, false, e.sourceState});
        EXPECT_EQ(e.targetPid, 0);
    })) << errorName(source.error());
    EXPECT_TRUE(source.isEnabled());
    EXPECT_EQ(source.keymapOrigin(), "environment");
    EXPECT_EQ(source.openDevices(), std::vector<std::string>{"/dev/input/event3"});

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < row->expected.size() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The first rows of the recording are what this case is about.
    ASSERT_GE(got.size(), row->expected.size());
    got.resize(row->expected.size());
    EXPECT_EQ(got, row->expected);

    // While the session is inactive nothing is open; it comes back with the session.
    source.setSessionActive(false);
    EXPECT_TRUE(source.openDevices().empty());
    EXPECT_TRUE(source.isEnabled());
    source.setSessionActive(true);
    EXPECT_EQ(source.openDevices(), std::vector<std::string>{"/dev/input/event3"});
    source.detach();
    EXPECT_FALSE(source.attached());
}

TEST(DeviceNames, ARemappersDevicePassesForThePersonOnlyWithAllTheRemapperGivesIt) {
    struct Row {
        const char* name;
        bool virtualDevice;
        uint16_t vendor, product;
        bool realKeyboardGrabbed;
        bool synthetic;
    };
    const Row rows[] = {
        {"AT Translated Set 2 keyboard", false, 0x0001, 0x0001, false, false},
        {"keyd virtual keyboard", true, 0x0fac, 0x0ade, true, false},
        {"keyd virtual pointer", true, 0x0fac, 0x1ade, true, false},
        // Anyone who may make uinput devices can give one a name.
        {"keyd virtual keyboard", true, 0x0001, 0x0001, true, true},
        {"keyd virtual keyboard", true, 0x0fac, 0x1ade, true, true},
        {"keyd virtual keyboard", true, 0x0fac, 0x0ade, false, true},
        {"KMonad output", true, 0x1234, 0x5678, true, false},
        {"KMonad output", true, 0x1234, 0x5678, false, true},
        {"xremap", true, 0, 0, true, false},
        {"input-remapper keyboard", true, 0x0001, 0x0001, true, false},
        {"input-remapper keyboard", true, 0x0001, 0x0001, false, true},
        {"ydotoold virtual device", true, 0x2333, 0x6666, true, true},
        {"Virtual core XTEST keyboard", true, 0, 0, true, true},
        // Exact names: one that contains a remapper's is not it.
        {"monkeyd-autotyper", true, 0x0fac, 0x0ade, true, true},
        {"keyd virtual keyboard 2", true, 0x0fac, 0x0ade, true, true},
        {"my xremap clone", true, 0, 0, true, true},
        {"input-remapper AT Translated Set 2 keyboard forwarded", true, 0x0001, 0x0001, true, false},
        {"input-remapper  forwarded", true, 0x0001, 0x0001, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) +
                     (row.realKeyboardGrabbed ? ", a keyboard grabbed" : ", none grabbed"));
        const InputDeviceIdentity device{row.virtualDevice, row.name, row.vendor, row.product};
        EXPECT_EQ(isSyntheticDevice(device, row.realKeyboardGrabbed), row.synthetic);
    }
}

TEST(EvdevSource, NoReadableKeyboardFailsWithAReason) {
    if (std::getenv("KEYGLIDE_UMOCKDEV_CASE")) GTEST_SKIP();
    // This machine has no input devices (or none this user may read).
    if (EvdevPermission().permitted()) GTEST_SKIP() << "a keyboard is readable here";
    testsupport::application();
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    testsupport::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    EvdevInputSource source;
    EXPECT_FALSE(source.attach([](const KeyEvent&) {}));
    EXPECT_FALSE(source.attached());
    EXPECT_NE(source.error(), InputError::none);
}

} // namespace
