#pragma once

// The program: owns the settings, the session's desktop services and the monitor (in that order,
// so that every service outlives the monitor), and shows the main window, the tray item and its
// popover.

#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "platform/desktop/quit_signals.h"

namespace keyglide {

class BusObject;
class DesktopSession;
class MainWindow;
class Monitor;
class Settings;
class TrayItem;
class Updates;
class WindowProbe;

class Shell : public QObject {
    Q_OBJECT
public:
    // With `preview` ("-previewOnly") nothing is monitored or stored, and the settings live in a
    // folder that goes with the process.
    Shell(bool preview, const QStringList& arguments, QObject* parent = nullptr);
    ~Shell() override;

    // Opens the main window with fresh content and brings it to the front.
    void showMain();
    // Ends the program by its normal path, whatever windows are open: the tray's and the
    // popover's Quit, Ctrl+Q in the window, and SIGTERM, SIGINT and SIGHUP.
    void quit();

    Settings& settings() const { return *m_settings; }
    Monitor& monitor() const { return *m_monitor; }
    Updates& updates() const { return *m_updates; }
    MainWindow& window() const { return *m_window; }
    // Null where the desktop has no tray.
    TrayItem* tray() const { return m_tray.get(); }

private:
    QWidget* makeContent();
    void applyLocale();

    std::unique_ptr<QTemporaryDir> m_previewHome;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<DesktopSession> m_session;
    std::unique_ptr<Monitor> m_monitor;
    std::unique_ptr<Updates> m_updates;
    QTimer m_tick; // the hourly automatic update check
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<TrayItem> m_tray;
    std::unique_ptr<BusObject> m_bus;
    std::unique_ptr<WindowProbe> m_probe;
    QuitOnSignals m_signals;
};

} // namespace keyglide
