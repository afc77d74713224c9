// The desktops' reports of the active layout: sway's IPC (a real headless sway where it can run,
// which has no keyboards, and a local i3-IPC server for the keyboards' state), Hyprland's two
// sockets (a local server), KDE's keyboard daemon (python-dbusmock on a private bus), and the
// choice among them; each switch then decodes keys in the reported layout.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <gtest/gtest.h>

#include "dbus_mock.h"
#include "evdev_test_util.h"
#include "fake_compositors.h"
#include "headless_sway.h"
#include "platform/dbus/kde_layout.h"
#include "platform/desktop/layout_follow.h"
#include "platform/desktop/layout_hyprland.h"
#include "platform/desktop/layout_sway.h"
#include "platform/evdev/evdev_decoder.h"
#include "platform/evdev/evdev_input.h"
#include "platform/evdev/evdev_keymap.h"
#include "qt_support.h"
#include "support.h"

using namespace keyglide;
using testsupport::application;
using testsupport::FakeHyprland;
using testsupport::FakeSway;
using testsupport::waitFor;

namespace {

std::string describe(const std::optional<ActiveLayout>& layout) {
    if (!layout) return "<none>";
    return (layout->index ? std::to_string(*layout->index) : std::string("-")) + " \"" + layout->name + "\"";
}

ActiveLayout named(const std::string& name) {
    return {std::nullopt, name};
}

// A keymap "us,ru" from xkb-data, sealed from the machine's settings, and a decoder on it whose
// layout a source sets, the way the evdev source applies it.
class Keys {
public:
    Keys() {
        m_context = quietContext(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
        m_keymap = keymapFromNames(m_context.get(), {"evdev", "pc105", "us,ru", "", ""});
        EXPECT_TRUE(m_keymap);
        m_translator.setKeymap(m_keymap.get());
    }
    void follow(LayoutSource& source) {
        source.setListener([this](const ActiveLayout& l) { m_translator.selectLayout(l.index, l.name); });
        if (source.current()) m_translator.selectLayout(source.current()->index, source.current()->name);
    }
    // What pressing and releasing the H key types.
    std::string h() {
        std::string text;
        for (input_event e : testsupport::input::taps({{KEY_H, 1}, {KEY_H, 0}}))
            m_decoder.feed(e, [&](const KeyEvent& k) { text += k.characters; });
        return text;
    }

private:
    testsupport::input::SealedXkbEnv m_env;
    XkbContextPtr m_context;
    XkbKeymapPtr m_keymap;
    XkbTranslator m_translator;
    EvdevDecoder m_decoder{m_translator, 1, false};
};

std::string keyboard(const std::string& identifier, int index, const std::string& name,
                     const std::string& layouts = R"j(["English (US)","Russian"])j") {
    return R"({"identifier":")" + identifier + R"(","name":"kbd","type":"keyboard","xkb_layout_names":)" +
           layouts + R"(,"xkb_active_layout_index":)" + std::to_string(index) +
           R"(,"xkb_active_layout_name":")" + name + R"("})";
}

} // namespace

// ---- sway

TEST(SwayLayout, RealHeadlessSwayAnswersWithoutKeyboards) {
    application();
    testsupport::Sway sway;
    if (!sway.problem().empty()) GTEST_SKIP() << "headless sway cannot run here: " << sway.problem();
    SwayLayoutSource source(QString::fromStdString(sway.socket()));
    ASSERT_TRUE(source.available());
    // The headless backend has no keyboards, so get_inputs lists none: nothing to report, and a
    // keymap set for all inputs changes none.
    EXPECT_EQ(sway.command("input * xkb_layout \"us,ru\""), 0);
    EXPECT_EQ(sway.command("input * xkb_switch_layout 1"), 0);
    EXPECT_TRUE(source.available());
    // sway going away is noticed, after every event it sent before.
    sway.stop();
    EXPECT_TRUE(waitFor([&] { return !source.available(); }));
    EXPECT_EQ(describe(source.current()), "<none>");
}

TEST(SwayLayout, StartsFromTheKeyboardsState) {
    application();
    struct Row {
        const char* name;
        std::string inputs;
        std::optional<ActiveLayout> expected;
    };
    const std::string pointer = R"({"identifier":"2:14:mouse","type":"pointer"})";
    const std::string power = keyboard("0:1:Power_Button", 0, "English (US)", R"j(["English (US)"])j");
    const Row rows[] = {
        {"one keyboard", "[" + keyboard("1:1:AT", 1, "Russian") + "]", ActiveLayout{1, "Russian"}},
        {"the keyboard with a choice of layouts, not the power button",
         "[" + power + "," + pointer + "," + keyboard("1:1:AT", 1, "Russian") + "]",
         ActiveLayout{1, "Russian"}},
        {"no keyboards", "[" + pointer + "]", std::nullopt},
        {"no inputs", "[]", std::nullopt},
        {"not json", "garbage", std::nullopt},
        {"no index", R"([{"type":"keyboard","xkb_active_layout_name":"Russian"}])", named("Russian")},
        {"a negative index",
         R"([{"type":"keyboard","xkb_active_layout_index":-1,"xkb_active_layout_name":"Russian"}])",
         named("Russian")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir dir;
        FakeSway server(dir.file("sway-ipc.sock"));
        server.setInputs(row.inputs);
        SwayLayoutSource source(QString::fromStdString(dir.file("sway-ipc.sock")));
        EXPECT_TRUE(source.available());
        EXPECT_EQ(describe(source.current()), describe(row.expected));
        EXPECT_TRUE(waitFor([&] { return server.subscriptions().size() == 1; }));
        EXPECT_EQ(server.subscriptions(), std::vector<std::string>{R"(["input"])"});
    }
}

TEST(SwayLayout, FollowsInputEvents) {
    application();
    testsupport::TempDir dir;
    FakeSway server(dir.file("sway-ipc.sock"));
    server.setInputs("[" + keyboard("1:1:AT", 0, "English (US)") + "]");
    SwayLayoutSource source(QString::fromStdString(dir.file("sway-ipc.sock")));
    Keys keys;
    keys.follow(source);
    ASSERT_TRUE(waitFor([&] { return server.subscribers() == 1; }));
    EXPECT_EQ(keys.h(), "h");

    auto event = [](const char* change, const std::string& input) {
        return std::string(R"({"change":")") + change + R"(","input":)" + input + "}";
    };
    struct Row {
        const char* name;
        std::string event;
        bool split;
        std::string expected; // the layout reported after the event
        std::string typed;    // what H types then
    };
    const Row rows[] = {
        {"a layout switch", event("xkb_layout", keyboard("1:1:AT", 1, "Russian")), false, "1 \"Russian\"",
         "р"},
        {"a switch in two writes", event("xkb_layout", keyboard("1:1:AT", 0, "English (US)")), true,
         "0 \"English (US)\"", "h"},
        {"a new keymap", event("xkb_keymap", keyboard("1:1:AT", 1, "Russian")), false, "1 \"Russian\"", "р"},
        {"a layout this keymap lacks",
         event("xkb_layout", keyboard("1:1:AT", 2, "German", R"j(["English (US)","Russian","German"])j")),
         false, "2 \"German\"", "р"},
        {"another keyboard's switch", event("xkb_layout", keyboard("2:2:USB", 0, "English (US)")), false,
         "0 \"English (US)\"", "h"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.inputEvent(row.event, row.split);
        ASSERT_TRUE(waitFor([&] { return describe(source.current()) == row.expected; }))
            << describe(source.current());
        EXPECT_EQ(keys.h(), row.typed);
    }

    // Events that are not switches are not reported: only the switch after them is.
    std::vector<std::string> seen;
    source.setListener([&](const ActiveLayout& l) { seen.push_back(describe(l)); });
    server.inputEvent(event("added", keyboard("1:1:AT", 1, "Russian")));
    server.inputEvent(
        R"({"change":"xkb_layout","input":{"type":"pointer","xkb_active_layout_name":"Russian"}})");
    server.inputEvent("not json");
    server.inputEvent(event("xkb_layout", keyboard("1:1:AT", 1, "Russian")));
    server.inputEvent(event("xkb_layout", keyboard("1:1:AT", 0, "English (US)")));
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"1 \"Russian\"", "0 \"English (US)\""}));

    // The compositor going away leaves the source unavailable, the layout as it was.
    server.closeAll();
    EXPECT_TRUE(waitFor([&] { return !source.available(); }));
    EXPECT_EQ(describe(source.current()), "0 \"English (US)\"");
}

TEST(SwayLayout, WithoutASwayThereIsNoSource) {
    application();
    testsupport::ScopedEnv noSway("SWAYSOCK", std::nullopt);
    EXPECT_FALSE(SwayLayoutSource().available());
    EXPECT_FALSE(SwayLayoutSource(QStringLiteral("/nonexistent/sway-ipc.sock")).available());
}

// ---- Hyprland

namespace {

class HyprlandLayout : public ::testing::Test {
protected:
    void SetUp() override { application(); }
    testsupport::TempDir runtime;
    testsupport::ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path()};
    testsupport::ScopedEnv signature{"HYPRLAND_INSTANCE_SIGNATURE", "abc_1700000000_123"};
    FakeHyprland server{runtime.file("hypr/abc_1700000000_123")};
};

} // namespace

TEST_F(HyprlandLayout, StartsFromTheDevices) {
    struct Row {
        const char* name;
        std::string devices;
        std::optional<ActiveLayout> expected;
    };
    const Row rows[] = {
        {"the main keyboard",
         R"j({"keyboards":[{"name":"power-button","active_keymap":"English (US)","main":false},
                           {"name":"at-translated-set-2-keyboard","active_keymap":"Russian","main":true}]})j",
         named("Russian")},
        {"older versions mark none: the first", R"j({"keyboards":[{"name":"kbd","active_keymap":"Russian"},
                                                                   {"name":"two","active_keymap":"English (US)"}]})j",
         named("Russian")},
        {"no keyboards", R"({"mice":[],"keyboards":[]})", std::nullopt},
        {"garbage", "{\"keyboards\":", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.setDevices(row.devices);
        HyprlandLayoutSource source;
        EXPECT_TRUE(source.available());
        EXPECT_EQ(describe(source.current()), describe(row.expected));
    }
    EXPECT_EQ(server.requests().back(), "j/devices");
}

TEST_F(HyprlandLayout, FollowsActiveLayoutEvents) {
    server.setDevices(R"j({"keyboards":[{"name":"kbd","active_keymap":"English (US)","main":true}]})j");
    HyprlandLayoutSource source;
    Keys keys;
    keys.follow(source);
    ASSERT_TRUE(waitFor([&] { return server.listeners() == 1; }));
    EXPECT_EQ(keys.h(), "h");
    std::vector<std::string> seen;
    source.setListener([&](const ActiveLayout& l) { seen.push_back(l.name); });

    struct Row {
        const char* name;
        std::vector<std::string> writes;
        std::string expected;
    };
    const Row rows[] = {
        {"a switch", {"activelayout>>at-translated-set-2-keyboard,Russian\n"}, "Russian"},
        {"a line split across writes",
         {"workspace>>2\nactivelay", "out>>kbd,English (US)\n"},
         "English (US)"},
        {"commas in the layout's name",
         {"activelayout>>kbd,English (US, intl., with dead keys)\n"},
         "English (US, intl., with dead keys)"},
        {"two switches in one write",
         {"activelayout>>kbd,Russian\nactivelayout>>kbd,English (US)\n"},
         "English (US)"},
        {"lines that are not switches, then one",
         {"activelayout>>no "
          "comma\nactivewindow>>foot,Russian\nactivelayout>>kbd,\nactivelayout>>kbd,Russian\n"},
         "Russian"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& w : row.writes) {
            server.send(w);
            QTest::qWait(30);
        }
        ASSERT_TRUE(waitFor([&] { return source.current() && source.current()->name == row.expected; }))
            << describe(source.current());
    }
    const std::vector<std::string> expected = {
        "Russian", "English (US)", "English (US, intl., with dead keys)",
        "Russian", "English (US)", "Russian"};
    EXPECT_EQ(seen, expected);

    // Through the listener the evdev source would have: the keys follow.
    keys.follow(source);
    EXPECT_EQ(keys.h(), "р");
    server.send("activelayout>>kbd,English (US)\n");
    ASSERT_TRUE(waitFor([&] { return keys.h() == "h"; }));
    // A layout the keymap lacks leaves the keys as they are.
    server.send("activelayout>>kbd,German\n");
    ASSERT_TRUE(waitFor([&] { return source.current()->name == "German"; }));
    EXPECT_EQ(keys.h(), "h");

    server.closeAll();
    EXPECT_TRUE(waitFor([&] { return !source.available(); }));
}

TEST(HyprlandLayoutInstance, NoInstanceNoSource) {
    application();
    testsupport::TempDir runtime;
    testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
    // A signature that would climb out of the runtime folder is not followed.
    FakeHyprland outside(runtime.file("evil"));
    for (const char* signature : {static_cast<const char*>(nullptr), "", "../evil", "missing"}) {
        SCOPED_TRACE(signature ? signature : "<unset>");
        testsupport::ScopedEnv env("HYPRLAND_INSTANCE_SIGNATURE", signature);
        EXPECT_FALSE(HyprlandLayoutSource().available());
    }
}

// ---- KDE

namespace {

class KdeLayout : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        bus = testsupport::connectTo(daemon);
        ASSERT_TRUE(bus.isConnected());
    }

    void startKeyboardDaemon(uint index) {
        mock = testsupport::startDbusMock(bus, QStringLiteral("org.kde.keyboard"),
                                          {"org.kde.keyboard", "/Layouts", "org.kde.KeyboardLayouts"},
                                          {"DBUS_SESSION_BUS_ADDRESS=" + daemon.address()});
        ASSERT_TRUE(mock);
        ASSERT_TRUE(KdeLayoutSource::present(bus));
        setLayout(index);
    }
    void setLayout(uint index) {
        QDBusMessage add = mockCall("AddMethod");
        add << QStringLiteral("org.kde.KeyboardLayouts") << QStringLiteral("getLayout") << QString()
            << QStringLiteral("u") << QStringLiteral("ret = %1").arg(index);
        QDBusMessage reply = bus.call(add);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    void sendSignal(const char* signal, const QString& signature, const QVariantList& args) {
        QDBusMessage message = mockCall("EmitSignal");
        message << QStringLiteral("org.kde.KeyboardLayouts") << QString::fromLatin1(signal) << signature
                << args;
        QDBusMessage reply = bus.call(message);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    static QDBusMessage mockCall(const char* method) {
        return testsupport::mockCall(QStringLiteral("org.kde.keyboard"), QStringLiteral("/Layouts"), method);
    }

    testsupport::DbusDaemon daemon;
    QDBusConnection bus{QString()};
    std::unique_ptr<testsupport::Process> mock;
};

} // namespace

TEST_F(KdeLayout, AsksAndFollowsTheKeyboardDaemon) {
    startKeyboardDaemon(1);
    KdeLayoutSource source(bus);
    ASSERT_TRUE(source.available());
    EXPECT_EQ(describe(source.current()), "1 \"\"");
    Keys keys;
    keys.follow(source);
    EXPECT_EQ(keys.h(), "р");

    sendSignal("layoutChanged", QStringLiteral("u"), {QVariant::fromValue(0u)});
    ASSERT_TRUE(waitFor([&] { return describe(source.current()) == "0 \"\""; }))
        << describe(source.current());
    EXPECT_EQ(keys.h(), "h");
    // An index beyond the keymap's layouts is reported, and changes nothing in the keys.
    sendSignal("layoutChanged", QStringLiteral("u"), {QVariant::fromValue(5u)});
    ASSERT_TRUE(waitFor([&] { return describe(source.current()) == "5 \"\""; }));
    EXPECT_EQ(keys.h(), "h");

    // A new list of layouts: the index is asked for again.
    setLayout(1);
    sendSignal("layoutListChanged", QString(), {});
    ASSERT_TRUE(waitFor([&] { return describe(source.current()) == "1 \"\""; }))
        << describe(source.current());
    EXPECT_EQ(keys.h(), "р");
}

TEST_F(KdeLayout, WithoutTheDaemonThereIsNoSource) {
    EXPECT_FALSE(KdeLayoutSource::present(bus));
    KdeLayoutSource source(bus);
    EXPECT_FALSE(source.available());
    EXPECT_EQ(describe(source.current()), "<none>");
    EXPECT_FALSE(KdeLayoutSource::present(QDBusConnection(QStringLiteral("not connected"))));
}

// ---- which source

TEST(LayoutChoice, TheRunningSessionPicksTheSource) {
    application();
    testsupport::TempDir runtime;
    testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
    FakeSway sway(runtime.file("sway-ipc.sock"));
    FakeHyprland hyprland(runtime.file("hypr/sig_1"));
    struct Row {
        const char* name;
        const char* swaysock;
        const char* signature;
        bool kdeThere;
        const char* expected;
    };
    const std::string swayPath = runtime.file("sway-ipc.sock");
    const Row rows[] = {
        {"sway", swayPath.c_str(), nullptr, true, "sway"},
        {"Hyprland", nullptr, "sig_1", true, "hyprland"},
        {"sway's variable left over in Hyprland", "/nonexistent/sway-ipc.sock", "sig_1", false, "hyprland"},
        {"KDE", nullptr, nullptr, true, "kde"},
        {"KDE's daemon not running", nullptr, nullptr, false, "none"},
        {"Hyprland's variable left over", nullptr, "gone", true, "kde"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedEnv s("SWAYSOCK", row.swaysock);
        testsupport::ScopedEnv h("HYPRLAND_INSTANCE_SIGNATURE", row.signature);
        // A stand-in for KDE's source: whether the daemon answered is all the choice looks at.
        class Kde : public LayoutSource {
        public:
            explicit Kde(bool there) : m_there(there) {}
            bool available() const override { return m_there; }

        private:
            bool m_there;
        };
        auto source = layoutSourceForSession([&] { return std::make_unique<Kde>(row.kdeThere); });
        std::string kind = !source                                             ? "none"
                           : dynamic_cast<SwayLayoutSource*>(source.get())     ? "sway"
                           : dynamic_cast<HyprlandLayoutSource*>(source.get()) ? "hyprland"
                           : dynamic_cast<Kde*>(source.get())                  ? "kde"
                                                                               : "other";
        EXPECT_EQ(kind, row.expected);
    }
    testsupport::ScopedEnv s("SWAYSOCK", std::nullopt);
    testsupport::ScopedEnv h("HYPRLAND_INSTANCE_SIGNATURE", std::nullopt);
    EXPECT_EQ(layoutSourceForSession(), nullptr);
}

// ---- the evdev source on a recorded keyboard under umockdev, following Hyprland

namespace {

// H typed three times, two seconds apart: room for the layout switch between them.
const char* const threeH = "# EVEMU 1.3\n"
                           "E: 0.000000 0001 0023 1\nE: 0.000000 0000 0000 0\n"
                           "E: 0.030000 0001 0023 0\nE: 0.030000 0000 0000 0\n"
                           "E: 2.000000 0001 0023 1\nE: 2.000000 0000 0000 0\n"
                           "E: 2.030000 0001 0023 0\nE: 2.030000 0000 0000 0\n"
                           "E: 4.000000 0001 0023 1\nE: 4.000000 0000 0000 0\n"
                           "E: 4.030000 0001 0023 0\nE: 4.030000 0000 0000 0\n";

} // namespace

TEST(LayoutOnDevice, TheEvdevSourceTypesInTheReportedLayout) {
    if (!testsupport::haveProgram("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("three-h.evemu"), threeH);
    std::string out;
    int status = testsupport::run(
        {"umockdev-run", "-d", testsupport::dataPath("evdev/keyboard.umockdev"), "-i",
         "/dev/input/event3=" + testsupport::dataPath("evdev/keyboard.ioctl"), "-e",
         "/dev/input/event3=" + dir.file("three-h.evemu"), "--", testsupport::selfPath(),
         "--gtest_filter=LayoutOnDeviceChild.*"},
        &out,
        {"KEYGLIDE_LAYOUT_UMOCKDEV=1", "HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path(),
         "XKB_DEFAULT_RULES=evdev", "XKB_DEFAULT_MODEL=pc105", "XKB_DEFAULT_LAYOUT=us,ru",
         "XKB_DEFAULT_VARIANT=", "XKB_DEFAULT_OPTIONS=", "XLOCALEDIR=/usr/share/X11/locale",
         "WAYLAND_DISPLAY=",
         // No system bus: the keymap comes from the environment.
         "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + dir.file("no-bus"),
         // The preload library comes before the sanitizer runtime; its allocations are not ours.
         "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// The half that runs inside the testbed.
TEST(LayoutOnDeviceChild, FollowsHyprland) {
    if (!std::getenv("KEYGLIDE_LAYOUT_UMOCKDEV")) GTEST_SKIP() << "runs only inside umockdev-run";
    application();
    testsupport::ScopedEnv root("XKB_CONFIG_ROOT", std::nullopt);
    testsupport::TempDir runtime;
    testsupport::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path());
    testsupport::ScopedEnv signature("HYPRLAND_INSTANCE_SIGNATURE", "sig_1");
    FakeHyprland server(runtime.file("hypr/sig_1"));
    server.setDevices(R"({"keyboards":[{"name":"kbd","active_keymap":"Russian","main":true}]})");
    HyprlandLayoutSource source;
    ASSERT_TRUE(source.available());
    EvdevInputSource input;
    // Followed before the source attaches: the layout applies from the first key.
    followLayouts(source, input);
    std::vector<std::string> typed;
    ASSERT_TRUE(input.attach([&](const KeyEvent& e) {
        if (e.type == event_type::keyDown) typed.push_back(e.characters);
    })) << errorName(input.error());
    ASSERT_EQ(input.keymapOrigin(), "environment");

    ASSERT_TRUE(waitFor([&] { return typed.size() == 1; }, 10000));
    EXPECT_EQ(typed[0], "р");
    server.send("activelayout>>kbd,English (US)\n");
    ASSERT_TRUE(waitFor([&] { return source.current()->name == "English (US)"; }));
    ASSERT_EQ(typed.size(), 1u) << "the second key came before the switch";
    ASSERT_TRUE(waitFor([&] { return typed.size() == 2; }, 10000));
    EXPECT_EQ(typed[1], "h");
    server.send("activelayout>>kbd,Russian\n");
    ASSERT_TRUE(waitFor([&] { return source.current()->name == "Russian"; }));
    ASSERT_TRUE(waitFor([&] { return typed.size() == 3; }, 10000));
    EXPECT_EQ(typed[2], "р");
    input.detach();
}

TEST(LayoutOnDevice, WithoutXkbDataAttachFailsWithAReason) {
    // An XKB_CONFIG_ROOT that leads nowhere leaves xkbcommon without a context: a clear failure,
    // not a crash.
    if (std::getenv("KEYGLIDE_LAYOUT_UMOCKDEV")) GTEST_SKIP();
    application();
    testsupport::ScopedEnv root("XKB_CONFIG_ROOT", "");
    testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    EvdevInputSource input;
    input.setActiveLayout(1);
    EXPECT_FALSE(input.attach([](const KeyEvent&) {}));
    EXPECT_FALSE(input.attached());
    EXPECT_EQ(input.error(), InputError::noLayoutData);
}
