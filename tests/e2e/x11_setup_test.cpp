// Typing with xdotool under a private Xvfb, through the real X11 input source, focus probe and
// keyboard-grab watch into the Monitor: what counts during the setup test and after it.

#include <memory>

#include <gtest/gtest.h>

#include "e2e_util.h"
#include "monitor/monitor.h"
#include "platform/desktop/secure_input.h"
#include "platform/desktop/setup_editor.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/x11/x11_focus.h"
#include "platform/x11/x11_grab.h"
#include "platform/x11/x11_input.h"
#include "qt_support.h"
#include "support.h"
#include "testing/fakes.h"
#include "x11_test_util.h"

using namespace keyglide;
using testsupport::waitFor;
using testsupport::X11Client;

namespace {

// The X11 source as the monitor gets it, counting the key-downs it hands over: a step is over
// once the monitor has taken every key it typed.
class CountingSource : public InputSource {
public:
    explicit CountingSource(const std::string& display) : m_source(display) {}
    bool attach(Handler handler) override {
        return m_source.attach([this, handler = std::move(handler)](const KeyEvent& e) {
            handler(e);
            if (e.type == event_type::keyDown) ++keyDowns;
        });
    }
    void detach() override { m_source.detach(); }
    bool attached() const override { return m_source.attached(); }
    bool isEnabled() const override { return m_source.isEnabled(); }
    int keyDowns = 0;

private:
    X11InputSource m_source;
};

class X11Setup : public ::testing::Test {
protected:
    X11Setup() {
        testsupport::application();
        input = std::make_unique<CountingSource>(xvfb.display());
        permission = std::make_unique<X11Permission>(xvfb.display());
        focus = std::make_unique<X11FocusProbe>(xvfb.display());
        auto layers = std::make_unique<LayeredSecureInput>();
        layers->add(std::make_unique<PromptFocus>(focus.get()));
        layers->add(std::make_unique<X11KeyboardGrab>(*focus));
        secure = std::move(layers);
    }

    Platform platform() {
        return Platform{input.get(), permission.get(), focus.get(), secure.get(), &session,
                        &zone,       &clock,           &login,      &picker,      &editor};
    }

    // Types with xdotool (XTEST: synthetic, let through by the monitor's switch) until the monitor
    // has taken every key in, before the next step changes the focus. No shifted characters: one
    // key-down each.
    void type(const std::string& text) {
        const int before = input->keyDowns;
        ASSERT_EQ(testsupport::run({"xdotool", "type", "--delay", "5", text}, nullptr,
                                   {"DISPLAY=" + xvfb.display()}),
                  0);
        ASSERT_TRUE(waitFor([&] { return input->keyDowns >= before + int(text.size()); }))
            << input->keyDowns - before << " of " << text.size() << " keys arrived";
        monitor->refresh();
    }
    // Activates a window and waits until the focus probe (and with it the grab watch) follows it.
    void activate(xcb_window_t window, const std::string& id) {
        desktop.activate(window);
        ASSERT_TRUE(waitFor([&] { return focus->frontmost() && focus->frontmost()->id == id; }));
    }

    testsupport::MonitorHome home;
    testsupport::Xvfb xvfb;
    X11Client desktop{xvfb.display()};
    std::unique_ptr<CountingSource> input;
    std::unique_ptr<X11Permission> permission;
    std::unique_ptr<X11FocusProbe> focus;
    std::unique_ptr<SecureInput> secure;
    FakeSession session;
    SystemZone zone;
    SystemClock clock;
    FakeLoginItem login;
    FakePicker picker;
    DesktopSetupEditor editor{std::nullopt};
    std::unique_ptr<Monitor> monitor;
};

} // namespace

TEST_F(X11Setup, OnlyTheEditorCountsDuringTheSetupTestAndNothingWhileAPasswordIsTyped) {
    xcb_window_t editorWindow = desktop.window("mousepad", "Mousepad");
    xcb_window_t terminal = desktop.window("xterm", "XTerm");
    xcb_window_t prompt = desktop.window("pinentry-gtk-2", "Pinentry-gtk-2");
    desktop.activate(editorWindow);

    monitor = std::make_unique<Monitor>(platform(), &home.settings, false);
    monitor->setSyntheticAllowed(true); // as the launch switch -allowSynthetic does
    monitor->requestAccess();
    ASSERT_TRUE(monitor->testing());
    ASSERT_TRUE(waitFor([&] { return monitor->ready(); })) << monitor->status().toStdString();

    // Into the editor: counted.
    type("hello world");
    ASSERT_TRUE(waitFor([&] {
        monitor->refresh();
        return monitor->sample().keys >= 11;
    }));
    EXPECT_EQ(monitor->sample().keys, 11);
    EXPECT_EQ(monitor->sample().chars, 11);

    // Into another window: not counted.
    activate(terminal, "XTerm");
    type("other text");
    EXPECT_EQ(monitor->sample().keys, 11);

    // A password prompt focused, even though it is not the editor's: nothing.
    activate(prompt, "Pinentry-gtk-2");
    type("secret");
    EXPECT_EQ(monitor->sample().keys, 11);

    // The editor again, but another client holds the keyboard: nothing.
    activate(editorWindow, "Mousepad");
    X11Client promptClient(xvfb.display());
    xcb_window_t grabber = promptClient.window("gcr-prompter", "Gcr-prompter");
    ASSERT_TRUE(promptClient.grab(grabber));
    ASSERT_TRUE(waitFor([&] { return secure->active(); }));
    type("secret");
    EXPECT_EQ(monitor->sample().keys, 11);
    promptClient.ungrab();
    ASSERT_TRUE(waitFor([&] { return !secure->active(); }));

    // And back to counting once the grab is gone.
    type("again");
    EXPECT_TRUE(waitFor([&] {
        monitor->refresh();
        return monitor->sample().keys >= 16;
    }));
    EXPECT_EQ(monitor->sample().keys, 16);
    EXPECT_TRUE(monitor->rows().empty()); // the test's counts are no history
}

TEST_F(X11Setup, AfterStartTheFocusedApplicationGetsTheRows) {
    xcb_window_t editorWindow = desktop.window("mousepad", "Mousepad");
    xcb_window_t terminal = desktop.window("xterm", "XTerm");
    xcb_window_t prompt = desktop.window("pinentry-qt", "Pinentry-qt");
    desktop.activate(editorWindow);

    monitor = std::make_unique<Monitor>(platform(), &home.settings, false);
    monitor->setSyntheticAllowed(true); // as the launch switch -allowSynthetic does
    monitor->requestAccess();
    ASSERT_TRUE(waitFor([&] { return monitor->ready(); }));
    monitor->start();
    ASSERT_FALSE(monitor->testing());
    monitor->setBreakdown(true);

    auto keysOf = [&](const std::string& app) { return testsupport::keysOf(monitor->rows(), app); };
    type("abc ");
    EXPECT_TRUE(waitFor([&] {
        monitor->refresh();
        return keysOf("Mousepad") == 4;
    })) << keysOf("Mousepad");
    activate(terminal, "XTerm");
    type("ls ");
    EXPECT_TRUE(waitFor([&] {
        monitor->refresh();
        return keysOf("XTerm") == 3;
    })) << keysOf("XTerm");
    activate(prompt, "Pinentry-qt");
    type("hunter2");
    EXPECT_EQ(keysOf("Mousepad"), 4);
    EXPECT_EQ(keysOf("XTerm"), 3);
    EXPECT_EQ(keysOf("Pinentry-qt"), 0);
    EXPECT_EQ(monitor->status().toStdString(), "protected");
}
