#pragma once

// The focus and secure-input services that fit the running desktop session.

#include <functional>
#include <memory>
#include <string>

#include "platform/input_backend.h"
#include "platform/platform.h"
#include "secure_input.h"

namespace keyglide {

// kwin and gnomeShell are the Wayland sessions of Plasma and GNOME: their probes talk to a script or
// an extension of ours over the session bus, and are made where the D-Bus library is linked.
enum class FocusBackend { none, x11, sway, hyprland, kwin, gnomeShell };

// What kind of session this is, decided once from the environment; input, focus and layouts all
// follow it, so they never disagree.
struct SessionKind {
    InputBackend input = InputBackend::none;
    FocusBackend focus = FocusBackend::none;
};

// XDG_SESSION_TYPE decides (x11 or wayland); without one, X11 when DISPLAY is set, else Wayland
// when WAYLAND_DISPLAY is. A Wayland session needs its compositor's IPC for focus (Hyprland, then
// sway, then Plasma's KWin or GNOME Shell by XDG_CURRENT_DESKTOP); an X11 session uses the EWMH
// window manager. The composition root asks this once; the services below are made for what it
// decided, and never ask again.
SessionKind detectSession();

// Whether XDG_CURRENT_DESKTOP (a colon-separated list) names `desktop`, ignoring case.
bool currentDesktopIs(const char* desktop);

// Turns a window class or app id into a desktop-file id through the installed desktop entries
// (one index, scanned on first use, shared by the copies of the function).
std::function<std::string(const std::string&)> makeClassResolver();

// The probe of that backend; where none can run, one whose available() is false (so too for kwin
// and gnomeShell, whose probes this library cannot make).
std::unique_ptr<FocusProbe> makeFocusProbe(FocusBackend backend, QObject* parent = nullptr);

// Known prompts as the focused application, plus the keyboard grab on X11. The accessibility
// layer (AtspiPasswordFocus, in the D-Bus library) is added by whoever links both.
std::unique_ptr<LayeredSecureInput> makeSecureInput(FocusProbe* focus, FocusBackend backend);

// Says that the focused application cannot be told in this session.
class NoFocusProbe : public FocusProbe {
    Q_OBJECT
public:
    using FocusProbe::FocusProbe;
    std::optional<FrontApplication> frontmost() override { return std::nullopt; }
    bool available() const override { return false; }
};

} // namespace keyglide
