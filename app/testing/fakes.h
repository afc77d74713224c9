#pragma once

// Implementations of the platform interfaces that a test drives by hand: each one behaves like a
// backend whose desktop is in the state the test sets.

#include "manual_clock.h"
#include "platform/platform.h"

#include <set>

namespace keyglide {

class FakeInputSource : public InputSource {
public:
    bool attach(Handler handler) override;
    void detach() override;
    bool attached() const override { return static_cast<bool>(m_handler); }
    bool isEnabled() const override { return m_enabled; }

    // Delivers an event as the backend would; dropped while detached.
    void feed(const KeyEvent& event);
    // The next attach() fails (true) or succeeds (false).
    void failAttach(bool fail) { m_failAttach = fail; }
    // The source stops delivering without saying so (a lost connection).
    void setEnabled(bool enabled) { m_enabled = enabled; }
    int attachCount() const { return m_attachCount; }
    InputError error() const override { return m_error; }
    void setError(InputError error) { m_error = error; }

private:
    Handler m_handler;
    InputError m_error = InputError::none;
    bool m_enabled = true;
    bool m_failAttach = false;
    int m_attachCount = 0;
};

class FakePermission : public InputPermission {
public:
    explicit FakePermission(bool permitted = true) : m_permitted(permitted) {}
    bool permitted() override { return m_permitted; }
    AccessRequest request() override;
    void openHelp() override { ++m_helpOpened; }

    void setPermitted(bool permitted) { m_permitted = permitted; }
    // What the user answers to the next request.
    void setGrantOnRequest(bool grant) { m_grant = grant; }
    // Requests wait for an answer (an authentication dialog) until answer() gives it.
    void setAsks(bool asks) { m_asks = asks; }
    bool asking() const { return m_asking; }
    // The user answers the waiting request; a refusal opens the help page, as a backend does.
    void answer(bool grant);
    int requests() const { return m_requests; }
    int helpOpened() const { return m_helpOpened; }
    InputError error() const override { return m_error; }
    void setError(InputError error) { m_error = error; }

private:
    InputError m_error = InputError::none;
    bool m_permitted;
    bool m_grant = true;
    bool m_asks = false;
    bool m_asking = false;
    int m_requests = 0;
    int m_helpOpened = 0;
};

class FakeFocus : public FocusProbe {
    Q_OBJECT
public:
    using FocusProbe::FocusProbe;
    std::optional<FrontApplication> frontmost() override;
    bool available() const override { return m_available; }

    // Makes an application frontmost and emits activated() when that is a change.
    void setFrontmost(std::optional<FrontApplication> app);
    void setFrontmost(const std::string& id, int64_t pid = 0) { setFrontmost(FrontApplication{id, pid}); }
    // A session where the focused application cannot be told: frontmost() is none.
    void setAvailable(bool available) { m_available = available; }

private:
    std::optional<FrontApplication> m_front;
    bool m_available = true;
};

class FakeSecureInput : public SecureInput {
public:
    bool active() override { return m_active; }
    void setActive(bool active) { m_active = active; }

private:
    bool m_active = false;
};

class FakeSession : public SessionEvents {
    Q_OBJECT
public:
    using SessionEvents::SessionEvents;
    void send(SessionEvent event) { emit occurred(event); }
};

class FakeZone : public ZoneSource {
public:
    explicit FakeZone(std::string id = "UTC") : m_id(std::move(id)) {}
    std::string current() const override { return m_id; }
    void set(std::string id) { m_id = std::move(id); }

private:
    std::string m_id;
};

class FakeLoginItem : public LoginItem {
public:
    enum class Behaviour {
        works,         // changes take effect
        needsApproval, // enable() succeeds but the entry stays disabled until the user approves
        fails,         // every change fails
    };
    bool enabled() const override { return m_enabled; }
    bool enable() override;
    bool disable() override;
    void openSettings() override { ++m_settingsOpened; }

    void setBehaviour(Behaviour behaviour) { m_behaviour = behaviour; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    int settingsOpened() const { return m_settingsOpened; }

private:
    Behaviour m_behaviour = Behaviour::works;
    bool m_enabled = false;
    int m_settingsOpened = 0;
};

class FakePicker : public ApplicationPicker {
public:
    std::optional<std::vector<std::string>> choose() override {
        ++m_shown;
        return m_answer;
    }
    // The ids the user picks next; none means the user cancels.
    void setAnswer(std::optional<std::vector<std::string>> answer) { m_answer = std::move(answer); }
    int shown() const { return m_shown; }

private:
    std::optional<std::vector<std::string>> m_answer;
    int m_shown = 0;
};

class FakeSetupEditor : public SetupEditor {
public:
    explicit FakeSetupEditor(std::set<std::string> ids = {"org.gnome.TextEditor"},
                             std::string name = "Text Editor")
        : m_ids(std::move(ids)), m_name(std::move(name)) {}
    bool matches(const std::string& applicationId) const override { return m_ids.count(applicationId) > 0; }
    std::string name() const override { return m_name; }

private:
    std::set<std::string> m_ids;
    std::string m_name;
};

// One of each, wired into a Platform.
struct FakePlatform {
    FakeInputSource input;
    FakePermission permission;
    FakeFocus focus;
    FakeSecureInput secure;
    FakeSession session;
    FakeZone zone;
    ManualClock clock;
    FakeLoginItem login;
    FakePicker picker;
    FakeSetupEditor editor;

    // The process id the monitor takes for its own: one that no fake application uses.
    static constexpr int64_t ownPid = 31337;

    Platform platform() {
        return Platform{&input, &permission, &focus,  &secure, &session, &zone,
                        &clock, &login,      &picker, &editor, ownPid};
    }
};

} // namespace keyglide
