#pragma once

// The desktop services the monitor needs, one small interface each. Linux backends live in
// x11/, evdev/, dbus/ and desktop/; app/testing/ holds the fakes that tests drive.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "key_event.h"

namespace keyglide {

// This application's own id, as the focus probes report it.
inline constexpr const char* ownApplicationId = "app.keyglide.Keyglide";

// Why an input source could not start or stopped, or why the permission could not be asked for.
// Backends report these values; the shell turns them into texts of the table.
enum class InputError {
    none,
    // X11
    noDisplay, // the X display cannot be reached
    noXInput,  // the server does not offer XInput 2.2
    noKeyboardExtension,
    noCoreKeyboard,
    keymapUnreadable,
    eventsRefused, // the server refused the events the source selects
    connectionLost,
    // evdev
    noDeviceList, // libudev cannot list the devices
    noLayoutData, // no XKB data to compile a keymap with
    noKeymap,
    noReadableKeyboard, // the input permission is missing
    devicesLost,
    // the permission and its help page
    helperMissing, // the helper that installs the udev rule is not installed
    authenticationRefused,
    helperFailed,
    pkexecMissing,
    helpMissing,    // the help page is not installed
    helpUnopenable, // there is no xdg-open to show it with
};

// The value's name, as written above ("noDisplay"); for tests and diagnostics.
const char* errorName(InputError error);

// System-wide key and mouse events, listen-only: a source never alters or drops input.
class InputSource {
public:
    using Handler = std::function<void(const KeyEvent&)>;
    virtual ~InputSource() = default;
    // Starts delivering events to the handler on the main thread; false when that is impossible.
    virtual bool attach(Handler handler) = 0;
    virtual void detach() = 0;
    virtual bool attached() const = 0;
    // False once an attached source has stopped delivering (connection or devices lost).
    virtual bool isEnabled() const = 0;
    // Why the last attach failed or the source stopped; none when neither.
    virtual InputError error() const { return InputError::none; }
};

// A source that reads the seat's devices, itself or through the input service (Wayland), where no
// display server tells it what the session does: the composition root says whether this session
// has the seat, and which layout the compositor made active.
class SeatInput : public InputSource {
public:
    // While this session is not the active one, no device is read for it.
    virtual void setSessionActive(bool active) = 0;
    // By name, matched against the keymap's layout names, else by index when the name is empty.
    virtual void setActiveLayout(std::optional<uint32_t> index, const std::string& name = {}) = 0;
};

// What asking for the input permission came to.
enum class AccessRequest {
    granted, // permitted now
    pending, // the system is asking the user (an authentication dialog); permitted() tells later,
             // and a refusal then opens the help page by itself
    refused, // cannot be granted this way: the caller opens the help page
};

// Whether this user may observe input at all, and how to ask for it.
class InputPermission {
public:
    virtual ~InputPermission() = default;
    virtual bool permitted() = 0;
    virtual AccessRequest request() = 0;
    // Opens the help page that explains the permission and how to grant and revoke it.
    virtual void openHelp() = 0;
    // Why the last request or help page failed; none when it did not.
    virtual InputError error() const { return InputError::none; }
};

struct FrontApplication {
    std::string id; // desktop-file id or class; empty when the application has none
    int64_t pid = 0;
};

// Whether the focused application is this program: its process (`ownPid`, when known), its id, or
// its bare window class "Keyglide" in any case, which a probe reports when no installed desktop
// entry names the class (a build run from its folder).
bool isOwnApplication(const FrontApplication& front, int64_t ownPid);

// Who has the keyboard focus. Emits activated() whenever another window becomes active.
class FocusProbe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // None when no application is active or the probe cannot tell.
    virtual std::optional<FrontApplication> frontmost() = 0;
    // False when this session has no way to tell the focused application.
    virtual bool available() const { return true; }
signals:
    void activated();
};

// Whether a password is being typed anywhere (a prompt, a grab, a password field).
class SecureInput {
public:
    virtual ~SecureInput() = default;
    virtual bool active() = 0;
};

enum class SessionEvent {
    willSleep,
    didWake,
    sessionResigned,
    sessionActivated,
    screenLocked,
    screenUnlocked
};

// Sleep, wake, console-session and screen-lock changes.
class SessionEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void occurred(keyglide::SessionEvent event);
};

// The identifier of the system's current time zone, read by every step of the one-second clock.
class ZoneSource {
public:
    virtual ~ZoneSource() = default;
    virtual std::string current() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t uptimeMs() const = 0; // monotonic, does not advance during suspend
    virtual std::chrono::system_clock::time_point now() const = 0;
};

// Starting with the session (the XDG autostart entry).
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool enabled() const = 0;
    // False when the change could not be made.
    virtual bool enable() = 0;
    virtual bool disable() = 0;
    virtual void openSettings() = 0;
};

// Lets the user choose applications; returns their ids, or none when cancelled.
class ApplicationPicker {
public:
    virtual ~ApplicationPicker() = default;
    virtual std::optional<std::vector<std::string>> choose() = 0;
};

// The plain-text editor the setup test types into.
class SetupEditor {
public:
    virtual ~SetupEditor() = default;
    virtual bool matches(const std::string& applicationId) const = 0;
    virtual std::string name() const = 0; // shown in the try-out text; empty when none is known
};

// Everything the monitor is given; owned elsewhere (the shell or a test), all set.
struct Platform {
    InputSource* input = nullptr;
    InputPermission* permission = nullptr;
    FocusProbe* focus = nullptr;
    SecureInput* secure = nullptr;
    SessionEvents* session = nullptr;
    ZoneSource* zone = nullptr;
    Clock* clock = nullptr;
    LoginItem* login = nullptr;
    ApplicationPicker* picker = nullptr;
    SetupEditor* editor = nullptr;
    // This process, as focus probes report process ids; 0 for the running process itself.
    int64_t ownPid = 0;
};

} // namespace keyglide
