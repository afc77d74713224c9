#include "tray.h"

#include "monitor/monitor.h"
#include "platform/settings.h"
#include "pop_window.h"
#include "reports/menu_label.h"
#include "ui/texts.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPalette>
#include <QScreen>

namespace keyglide {

TrayItem::TrayItem(Monitor& monitor, Updates& updates, Settings& settings, QObject* parent)
    : QObject(parent), m_monitor(monitor), m_updates(updates), m_settings(settings) {
    m_icon.setContextMenu(&m_menu);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) togglePopover();
        if (reason == QSystemTrayIcon::MiddleClick) emit openMain();
    });
    connect(&m_monitor, &Monitor::updated, this, &TrayItem::refresh);
    connect(&m_settings, &Settings::changed, this, [this](const QString& key) {
        if (key == settings_keys::menu) refresh();
        if (key == settings_keys::language) rebuildMenu();
    });
    rebuildMenu();
    refresh();
}

TrayItem::~TrayItem() {
    delete m_pop;
}

void TrayItem::show() {
    m_icon.show();
}

void TrayItem::rebuildMenu() {
    m_menu.clear();
    m_open = m_menu.addAction(localized(QStringLiteral("overview")), this, &TrayItem::openMain);
    m_pause = m_menu.addAction(QString(), this, [this] { m_monitor.setPaused(!m_monitor.paused()); });
    m_menu.addSeparator();
    m_quit = m_menu.addAction(localized(QStringLiteral("quit")), this, &TrayItem::quitRequested);
    m_quit->setShortcut(QKeySequence::Quit);
    refresh();
}

void TrayItem::refresh() {
    const MenuLabel label = menuLabel(m_monitor, m_settings.integer(settings_keys::menu, 0));
    const QString tip = menuToolTip(m_monitor.status(), label);
    if (m_icon.toolTip() != tip) m_icon.setToolTip(tip);

    // Redrawn only when what it shows changed: the panel host re-reads the whole pixmap each time.
    const bool dark = isDarkPanel();
    if (!m_drawn || label != m_drawn->first || dark != m_drawn->second) {
        m_drawn = std::make_pair(label, dark);
        m_icon.setIcon(trayIcon(label, dark, qApp->devicePixelRatio()));
    }

    if (m_pause) {
        const bool retry = m_monitor.failed() || m_monitor.interrupted();
        m_pause->setVisible(m_monitor.started() && !retry);
        const QString pause =
            localized(m_monitor.paused() ? QStringLiteral("resume") : QStringLiteral("pause"));
        if (m_pause->text() != pause) m_pause->setText(pause);
    }
}

bool TrayItem::isDarkPanel() {
    return panelLooksDark(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                          qApp->palette().color(QPalette::Window).lightnessF());
}

void TrayItem::togglePopover() {
    if (m_pop && m_pop->isVisible()) {
        m_pop->close();
        return;
    }
    if (!m_pop) {
        m_pop = new PopWindow(m_monitor, m_updates, m_settings);
        connect(m_pop, &PopWindow::openMain, this, &TrayItem::openMain);
        connect(m_pop, &PopWindow::quitRequested, this, &TrayItem::quitRequested);
    }
    m_pop->popUp(m_icon.geometry());
    emit popoverShown();
}

} // namespace keyglide
