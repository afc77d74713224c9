#include "session_services.h"

#include <algorithm>

#include <QGuiApplication>
#include <QStringList>
#include <QWindow>

#include "desktop_entry.h"
#include "hyprland_focus.h"
#include "platform/x11/x11_focus.h"
#include "platform/x11/x11_grab.h"
#include "secure_input.h"
#include "sway_focus.h"

namespace keyglide {

SessionKind detectSession() {
    SessionKind kind;
    kind.input = inputBackendFromEnvironment();
    switch (kind.input) {
    case InputBackend::x11:
        kind.focus = FocusBackend::x11;
        break;
    case InputBackend::evdev:
        if (!HyprlandFocusProbe::instanceFolder().isEmpty())
            kind.focus = FocusBackend::hyprland;
        else if (qEnvironmentVariableIsSet("SWAYSOCK"))
            kind.focus = FocusBackend::sway;
        else if (currentDesktopIs("KDE"))
            kind.focus = FocusBackend::kwin;
        else if (currentDesktopIs("GNOME"))
            kind.focus = FocusBackend::gnomeShell;
        // Otherwise XWayland's DISPLAY would see only X clients: no answer is better than a wrong one.
        break;
    case InputBackend::none:
        break;
    }
    return kind;
}

bool currentDesktopIs(const char* desktop) {
    const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    return std::any_of(names.begin(), names.end(), [desktop](const QString& name) {
        return name.compare(QLatin1String(desktop), Qt::CaseInsensitive) == 0;
    });
}

std::function<std::string(const std::string&)> makeClassResolver() {
    auto index = std::make_shared<ApplicationIndex>();
    return [index](const std::string& name) { return index->resolve(name); };
}

std::unique_ptr<FocusProbe> makeFocusProbe(FocusBackend backend, QObject* parent) {
    auto resolve = makeClassResolver();
    std::unique_ptr<FocusProbe> probe;
    switch (backend) {
    case FocusBackend::x11:
        probe = std::make_unique<X11FocusProbe>(std::string(), resolve, parent);
        break;
    case FocusBackend::sway:
        probe = std::make_unique<SwayFocusProbe>(QString(), resolve, parent);
        break;
    case FocusBackend::hyprland:
        probe = std::make_unique<HyprlandFocusProbe>(QString(), resolve, parent);
        break;
    case FocusBackend::kwin:
    case FocusBackend::gnomeShell:
    case FocusBackend::none:
        break;
    }
    if (!probe) probe = std::make_unique<NoFocusProbe>(parent);
    return probe;
}

namespace {

// The keyboard grab of this program's own popup (the tray menu, the popover) is not a password
// prompt's: the word being typed in the editor goes on, and the popover does not say
// "Not counting here" about itself.
class ForeignKeyboardGrab : public SecureInput {
public:
    explicit ForeignKeyboardGrab(std::unique_ptr<SecureInput> grab) : m_grab(std::move(grab)) {}
    bool active() override { return m_grab->active() && !ownPopupShown(); }

private:
    static bool ownPopupShown() {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
        const QWindowList windows = QGuiApplication::topLevelWindows();
        return std::any_of(windows.begin(), windows.end(),
                           [](const QWindow* w) { return w->isVisible() && w->type() == Qt::Popup; });
    }

    std::unique_ptr<SecureInput> m_grab;
};

} // namespace

std::unique_ptr<LayeredSecureInput> makeSecureInput(FocusProbe* focus, FocusBackend backend) {
    auto layers = std::make_unique<LayeredSecureInput>();
    layers->add(std::make_unique<PromptFocus>(focus));
    layers->add(std::make_unique<TerminalPasswordEcho>(focus));
    // Where the compositor is a wlroots one; GNOME, KDE and X11 lockers are seen otherwise.
    if (backend == FocusBackend::sway || backend == FocusBackend::hyprland)
        layers->add(std::make_unique<ScreenLockerRunning>());
    // The grab is watched on the focus probe's connection, from the same events.
    if (auto* x11 = dynamic_cast<X11FocusProbe*>(focus); x11 && x11->connected())
        layers->add(std::make_unique<ForeignKeyboardGrab>(std::make_unique<X11KeyboardGrab>(*x11)));
    return layers;
}

} // namespace keyglide
