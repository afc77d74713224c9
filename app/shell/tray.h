#pragma once

// The tray item: the label's figure drawn into the icon, its text as the tooltip; activating it
// opens the popover by the icon, and its menu opens the window, pauses or resumes, and quits.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <utility>

#include "pop_window.h"
#include "reports/menu_label.h"

namespace keyglide {

class Monitor;
class PopWindow;
class Settings;
class Updates;

class TrayItem : public QObject {
    Q_OBJECT
public:
    TrayItem(Monitor& monitor, Updates& updates, Settings& settings, QObject* parent = nullptr);
    ~TrayItem() override;

    void show();
    // Redraws the icon and the texts from the monitor and the "menu" setting.
    void refresh();
    // Opens the popover by the icon (or by the pointer where the tray does not say where it is),
    // or closes it when it is open.
    void togglePopover();

    QSystemTrayIcon& icon() { return m_icon; }
    QMenu& menu() { return m_menu; }
    PopWindow* popover() const { return m_pop; }

signals:
    void openMain();
    void quitRequested();
    void popoverShown();

private:
    void rebuildMenu();
    static bool isDarkPanel();

    Monitor& m_monitor;
    Updates& m_updates;
    Settings& m_settings;
    QSystemTrayIcon m_icon;
    QMenu m_menu;
    QAction* m_open = nullptr;
    QAction* m_pause = nullptr;
    QAction* m_quit = nullptr;
    QPointer<PopWindow> m_pop;
    // What the icon shows now, so that an unchanged label is not drawn and sent again.
    std::optional<std::pair<MenuLabel, bool>> m_drawn;
};

} // namespace keyglide
