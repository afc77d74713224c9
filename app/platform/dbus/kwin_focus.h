#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>

#include "platform/dbus/bus_peer.h"
#include "platform/platform.h"

namespace keyglide {

// The active window of Plasma on Wayland, told by a KWin script of ours (resources/kwin/focus.js).
// The probe loads the script through KWin's scripting interface (org.kde.KWin /Scripting,
// loadScript and start) once this program owns its bus name, which the script calls, and unloads
// it when it goes. The script calls WindowActivated on /app/keyglide/Keyglide/KWin, interface
// app.keyglide.KWin1, on every activation; calls from any peer but KWin itself are refused.
class KWinFocusProbe : public FocusProbe, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.keyglide.KWin1")
public:
    using ClassResolver = std::function<std::string(const std::string& resourceClass)>;

    static const char* path;
    static const char* pluginName;

    // `scriptPath` empty means the installed script; `service` is the name the script calls,
    // which this connection must own before the script can reach it.
    explicit KWinFocusProbe(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                            QString scriptPath = {}, ClassResolver resolver = {},
                            QString service = QStringLiteral("app.keyglide.Keyglide"),
                            QObject* parent = nullptr);
    ~KWinFocusProbe() override;

    std::optional<FrontApplication> frontmost() override;
    // The script runs in KWin.
    bool available() const override { return m_running; }

    // Whether KWin is on `bus`.
    static bool present(const QDBusConnection& bus = QDBusConnection::sessionBus());
    // The installed script; empty when there is none.
    static QString installedScript();

public Q_SLOTS:
    // From the script: the active window's desktop-file name and resource class (either may be
    // empty) and its process id as decimal text ("0" when KWin does not know it); all empty when
    // no window is active.
    Q_SCRIPTABLE void WindowActivated(const QString& desktopFileName, const QString& resourceClass,
                                      const QString& pid);

private:
    void startWhenReachable();
    void startScript();
    void unloadScript();
    void kwinChanged(const QString& owner);
    void setFront(std::optional<FrontApplication> front);

    QDBusConnection m_bus;
    QString m_script;
    ClassResolver m_resolver;
    QString m_service;
    BusPeer m_kwin;
    QDBusServiceWatcher m_ours;
    bool m_registered = false;
    bool m_loaded = false;
    bool m_running = false;
    std::optional<FrontApplication> m_front;
};

} // namespace keyglide
