// Where the evdev backend's keymap comes from when the compositor gives none: the system's
// keyboard settings over D-Bus (a mock of org.freedesktop.locale1 on a private bus), and the
// compositor's text form.

#include <gtest/gtest.h>

#include <QDBusConnection>

#include "dbus_mock.h"
#include "platform/evdev/evdev_decoder.h"
#include "platform/evdev/evdev_keymap.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;

namespace {

TEST(Locale1Keymap, SystemSettingsAreRead) {
    testsupport::application();
    testsupport::DbusDaemon bus(true);
    // A connection of the test's own: Qt opens the system bus once per process.
    QDBusConnection system = testsupport::connectTo(bus);
    auto mock = testsupport::startDbusMock(system, QStringLiteral("org.freedesktop.locale1"),
                                           {"--template", testsupport::dataPath("evdev/locale1_template.py")},
                                           {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()});
    ASSERT_TRUE(mock);
    KeymapNames names = locale1KeymapNames(system);
    EXPECT_EQ(names.layout, "fr");
    EXPECT_EQ(names.model, "pc105");
    EXPECT_EQ(names.variant, "");
    EXPECT_EQ(names.options, "compose:ralt");
    EXPECT_EQ(names.rules, "");

    // And they make a keymap that types French.
    XkbContextPtr context = quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    XkbKeymapPtr keymap = keymapFromNames(context.get(), names);
    ASSERT_TRUE(keymap);
    XkbTranslator translator;
    translator.setKeymap(keymap.get());
    KeyEvent e;
    ASSERT_TRUE(translator.key(1, xkbKeycode(KEY_Q), KeyDirection::down, 1, e));
    EXPECT_EQ(e.characters, "a");
}

TEST(Locale1Keymap, NoServiceGivesNoLayout) {
    testsupport::application();
    testsupport::DbusDaemon bus(true);
    QDBusConnection system = testsupport::connectTo(bus);
    ASSERT_TRUE(system.isConnected());
    EXPECT_EQ(locale1KeymapNames(system).layout, "");
}

TEST(CompositorKeymap, TextFormCompilesWithItsTrailingNul) {
    XkbContextPtr context = quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    XkbKeymapPtr de = keymapFromNames(context.get(), {"evdev", "pc105", "de", "", ""});
    ASSERT_TRUE(de);
    char* text = xkb_keymap_get_as_string(de.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    ASSERT_NE(text, nullptr);
    // Compositors send the text with its terminating NUL, in a buffer of exactly that size.
    std::string sent(text, std::strlen(text) + 1);
    std::free(text);
    XkbKeymapPtr received = keymapFromText(context.get(), sent);
    ASSERT_TRUE(received);
    XkbTranslator translator;
    translator.setKeymap(received.get());
    KeyEvent e;
    ASSERT_TRUE(translator.key(1, xkbKeycode(KEY_Y), KeyDirection::down, 1, e));
    EXPECT_EQ(e.characters, "z");

    EXPECT_FALSE(keymapFromText(context.get(), ""));
    EXPECT_FALSE(keymapFromText(context.get(), std::string("\0\0", 2)));
    EXPECT_FALSE(keymapFromText(context.get(), "xkb_keymap { this is not a keymap"));
}

} // namespace
