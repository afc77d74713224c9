#include "session_services.h"

#include "desktop_entry.h"
#include "hyprland_focus.h"
#include "platform/x11/x11_focus.h"
#include "platform/x11/x11_grab.h"
#include "secure_input.h"
#include "sway_focus.h"

namespace keyglide {

FocusBackend chooseFocusBackend() {
    const QString type = qEnvironmentVariable("XDG_SESSION_TYPE");
    bool wayland =
        type == QLatin1String("wayland") || (type.isEmpty() && qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
    bool x11 =
        type == QLatin1String("x11") || (type.isEmpty() && !wayland && qEnvironmentVariableIsSet("DISPLAY"));
    if (wayland) {
        if (!HyprlandFocusProbe::instanceFolder().isEmpty()) return FocusBackend::hyprland;
        if (qEnvironmentVariableIsSet("SWAYSOCK")) return FocusBackend::sway;
        // XWayland's DISPLAY sees only X clients: no answer is better than a wrong one.
        return FocusBackend::none;
    }
    if (x11) return FocusBackend::x11;
    return FocusBackend::none;
}

std::unique_ptr<FocusProbe> makeFocusProbe(QObject* parent) {
    auto index = std::make_shared<ApplicationIndex>();
    auto resolve = [index](const std::string& name) { return index->resolve(name); };
    std::unique_ptr<FocusProbe> probe;
    switch (chooseFocusBackend()) {
    case FocusBackend::x11:
        probe = std::make_unique<X11FocusProbe>(std::string(), resolve, parent);
        break;
    case FocusBackend::sway:
        probe = std::make_unique<SwayFocusProbe>(QString(), resolve, parent);
        break;
    case FocusBackend::hyprland:
        probe = std::make_unique<HyprlandFocusProbe>(QString(), resolve, parent);
        break;
    case FocusBackend::none:
        break;
    }
    if (!probe) probe = std::make_unique<NoFocusProbe>(parent);
    return probe;
}

std::unique_ptr<LayeredSecureInput> makeSecureInput(FocusProbe* focus) {
    auto layers = std::make_unique<LayeredSecureInput>();
    layers->add(std::make_unique<PromptFocus>(focus));
    if (chooseFocusBackend() == FocusBackend::x11) {
        auto grab = std::make_unique<X11KeyboardGrab>();
        if (grab->connected()) layers->add(std::move(grab));
    }
    return layers;
}

} // namespace keyglide
