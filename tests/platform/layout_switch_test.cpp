// The layout the compositor reports, applied to the xkbcommon state that decodes evdev streams:
// real xkb-data keymaps with two layouts, a recorded stream typed before and after the switch.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "evdev_test_util.h"
#include "platform/evdev/evdev_decoder.h"
#include "platform/evdev/evdev_keymap.h"
#include "support.h"
#include "testing/evemu_stream.h"

using namespace keyglide;
using testsupport::input::taps;

namespace {

// The machine's own keyboard settings and compose files must not leak in.
class LayoutSwitch : public ::testing::Test {
protected:
    LayoutSwitch() { m_context = quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES); }

    XkbKeymapPtr keymap(const std::string& layouts, const std::string& options = {}) {
        XkbKeymapPtr map = keymapFromNames(m_context.get(), {"evdev", "pc105", layouts, "", options});
        EXPECT_TRUE(map) << layouts;
        return map;
    }

    // A translator and one device's decoder on it, as the evdev source has them.
    void useKeymap(const std::string& layouts, const std::string& options = {}) {
        m_keymap = keymap(layouts, options);
        translator.setKeymap(m_keymap.get());
    }

    // The characters of the key presses the events make, joined.
    std::string typed(const std::vector<input_event>& events) {
        std::string text;
        for (const auto& e : events)
            decoder.feed(e, [&](const KeyEvent& k) {
                if (k.type == event_type::keyDown) text += k.characters;
            });
        return text;
    }

    testsupport::input::SealedXkbEnv m_env;
    XkbContextPtr m_context;
    XkbKeymapPtr m_keymap;
    XkbTranslator translator;
    EvdevDecoder decoder{translator, 1, false};
};

std::vector<input_event> tap(uint16_t code) {
    return taps({{code, 1}, {code, 0}});
}

// The start of the recorded US typing: Shift+H, then I.
std::vector<input_event> recordedHi() {
    std::vector<input_event> all =
        parseEvemuEvents(testsupport::readFile(testsupport::dataPath("evdev/us-typing.evemu")));
    // Six frames of MSC_SCAN, EV_KEY, SYN_REPORT: Shift down, H down, H up, Shift up, I down, I up.
    EXPECT_GE(all.size(), 18u);
    all.resize(18);
    EXPECT_EQ(all.back().type, EV_SYN);
    EXPECT_EQ(all[16].code, KEY_I);
    return all;
}

struct Switch {
    std::optional<uint32_t> index;
    std::string name;
};

struct SwitchRow {
    const char* name;
    const char* layouts;
    std::vector<Switch> switches;   // applied in order before the stream is typed again
    std::vector<std::string> typed; // the recorded stream before the first switch and after each
};

} // namespace

TEST_F(LayoutSwitch, TheRecordedStreamTypesInTheLayoutReported) {
    const SwitchRow rows[] = {
        {"by name", "us,ru", {{{}, "Russian"}, {{}, "English (US)"}}, {"Hi", "Рш", "Hi"}},
        {"by index", "us,ru", {{1, ""}, {0, ""}}, {"Hi", "Рш", "Hi"}},
        {"the name counts before the index", "us,ru", {{0, "Russian"}}, {"Hi", "Рш"}},
        {"a name the keymap lacks changes nothing",
         "us,ru",
         {{1, ""}, {{}, "German"}, {0, "German"}},
         {"Hi", "Рш", "Рш", "Рш"}},
        {"an index beyond the layouts changes nothing", "us,ru", {{1, ""}, {2, ""}}, {"Hi", "Рш", "Рш"}},
        {"the first layout need not be Latin",
         "ru,us",
         {{{}, "English (US)"}, {{}, "Russian"}},
         {"Рш", "Hi", "Рш"}},
        {"a third layout", "us,ru,de", {{{}, "German"}, {2, "Russian"}}, {"Hi", "Hi", "Рш"}},
        {"a keymap with one layout", "us", {{{}, "Russian"}, {1, ""}}, {"Hi", "Hi", "Hi"}},
    };
    for (const SwitchRow& row : rows) {
        SCOPED_TRACE(row.name);
        useKeymap(row.layouts);
        ASSERT_EQ(row.typed.size(), row.switches.size() + 1);
        EXPECT_EQ(typed(recordedHi()), row.typed[0]);
        for (size_t i = 0; i < row.switches.size(); ++i) {
            translator.selectLayout(row.switches[i].index, row.switches[i].name);
            EXPECT_EQ(typed(recordedHi()), row.typed[i + 1]) << "after switch " << i;
        }
    }
}

TEST_F(LayoutSwitch, ModifiersAndLocksOutlastTheSwitch) {
    useKeymap("us,ru");
    // Shift held across the switch still applies, and so does its release after it.
    EXPECT_EQ(typed(taps({{KEY_LEFTSHIFT, 1}})), "");
    EXPECT_TRUE(translator.selectLayout({}, "Russian"));
    EXPECT_EQ(typed(tap(KEY_H)), "Р");
    EXPECT_EQ(typed(taps({{KEY_LEFTSHIFT, 0}})), "");
    EXPECT_EQ(typed(tap(KEY_H)), "р");
    EXPECT_EQ(translator.flags(), 0u);

    // Caps Lock on before the switch stays on after it.
    EXPECT_TRUE(translator.selectLayout({}, "English (US)"));
    EXPECT_EQ(typed(tap(KEY_CAPSLOCK)), "");
    EXPECT_EQ(typed(tap(KEY_I)), "I");
    EXPECT_TRUE(translator.selectLayout(1, ""));
    EXPECT_EQ(typed(tap(KEY_I)), "Ш");
}

TEST_F(LayoutSwitch, OnceReportedTheCompositorAloneSwitches) {
    // The keymap's own switch key (Alt+Shift) is seen here as well as by the compositor; once the
    // compositor reports layouts, the key must not switch a second time here.
    const std::vector<input_event> altShift =
        taps({{KEY_LEFTALT, 1}, {KEY_LEFTSHIFT, 1}, {KEY_LEFTSHIFT, 0}, {KEY_LEFTALT, 0}});
    useKeymap("us,ru", "grp:alt_shift_toggle");
    EXPECT_EQ(typed(tap(KEY_H)), "h");
    // Before any report the key switches, as the keymap says.
    typed(altShift);
    EXPECT_EQ(translator.activeLayout(), 1u);
    EXPECT_EQ(typed(tap(KEY_H)), "р");
    typed(altShift);
    EXPECT_EQ(typed(tap(KEY_H)), "h");

    EXPECT_TRUE(translator.selectLayout({}, "Russian"));
    typed(altShift);
    EXPECT_EQ(translator.activeLayout(), 1u);
    EXPECT_EQ(typed(tap(KEY_H)), "р");
    // The compositor's report of the switch the key made is what moves it.
    translator.selectLayout(0, "English (US)");
    EXPECT_EQ(typed(tap(KEY_H)), "h");

    // A new keymap starts at its first layout and follows its own keys until the next report.
    useKeymap("us,ru", "grp:alt_shift_toggle");
    EXPECT_EQ(translator.activeLayout(), 0u);
    typed(altShift);
    EXPECT_EQ(typed(tap(KEY_H)), "р");
}

TEST_F(LayoutSwitch, NoKeymapNoSwitch) {
    EXPECT_FALSE(translator.selectLayout(1, ""));
    EXPECT_FALSE(translator.selectLayout({}, "Russian"));
    EXPECT_FALSE(translator.setLockedLayout(0));
    EXPECT_EQ(translator.activeLayout(), 0u);
}

TEST_F(LayoutSwitch, LayoutsByName) {
    XkbKeymapPtr map = keymap("us,ru,us");
    struct Row {
        const char* name;
        std::optional<xkb_layout_index_t> hint;
        std::optional<xkb_layout_index_t> found;
    };
    const Row rows[] = {
        {"Russian", std::nullopt, 1},
        {"English (US)", std::nullopt, 0},
        // Two layouts of one name: the index the compositor gave decides.
        {"English (US)", 2, 2},
        {"English (US)", 0, 0},
        {"English (US)", 1, 0},
        {"Russian", 0, 1},
        {"German", std::nullopt, std::nullopt},
        {"", 0, std::nullopt},
        {"russian", std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " hint " + (row.hint ? std::to_string(*row.hint) : "-"));
        EXPECT_EQ(layoutByName(map.get(), row.name, row.hint), row.found);
    }
    EXPECT_EQ(layoutByName(nullptr, "Russian"), std::nullopt);
}
