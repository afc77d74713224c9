#include "shell.h"

#include "bus_object.h"
#include "dashboard.h"
#include "desktop_session.h"
#include "main_window.h"
#include "monitor/monitor.h"
#include "platform/input_backend.h"
#include "platform/settings.h"
#include "tray.h"
#include "ui/texts.h"
#include "updates/updates.h"
#include "window_probe.h"

#include <QApplication>
#include <QShortcut>
#include <QSystemTrayIcon>

namespace keyglide {

Shell::Shell(bool preview, const QStringList& arguments, QObject* parent) : QObject(parent) {
    if (preview) {
        // A preview leaves the user's files alone: its settings go with the process.
        m_previewHome = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<Settings>(m_previewHome->filePath(QStringLiteral("Keyglide.conf")));
    } else {
        m_settings = std::make_unique<Settings>();
    }
    setLanguageSettings(m_settings.get());
    // The help page opens in the interface's language.
    setHelpLanguage(currentLanguage);
    applyLocale();
    connect(m_settings.get(), &Settings::changed, this, [this](const QString& key) {
        if (key == settings_keys::language) applyLocale();
    });

    m_session = std::make_unique<DesktopSession>(detectSession(), [] {
        return PickerTexts{localized(QStringLiteral("chooseApps")), localized(QStringLiteral("filterApps"))};
    });
    // The shell owns the one monitor, so that it goes before the services it uses.
    m_monitor = Monitor::forLaunch(m_session->platform(), m_settings.get(), arguments);

    m_updates = std::make_unique<Updates>(m_settings.get(), m_session->clock(), preview);
    // Automatic checks when a window content is shown, when the popover opens and every hour;
    // the checker itself makes that at most one request a day, and none unless the user allows it.
    auto check = [this] { m_updates->check(false); };
    m_tick.setInterval(std::chrono::hours(1));
    connect(&m_tick, &QTimer::timeout, this, check);
    m_tick.start();

    m_window = std::make_unique<MainWindow>(*m_settings, [this] { return makeContent(); });
    connect(m_window.get(), &MainWindow::contentShown, this, check);
    // Where no tray hosts the popover, the window is the only way to reach the program: Ctrl+Q
    // quits from there.
    auto* quit = new QShortcut(QKeySequence::Quit, m_window.get());
    connect(quit, &QShortcut::activated, this, &Shell::quit, Qt::QueuedConnection);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<TrayItem>(*m_monitor, *m_updates, *m_settings);
        connect(m_tray.get(), &TrayItem::openMain, this, &Shell::showMain);
        connect(m_tray.get(), &TrayItem::popoverShown, this, check);
        connect(m_tray.get(), &TrayItem::quitRequested, this, &Shell::quit, Qt::QueuedConnection);
        m_tray->show();
    }

    if (!preview) {
        m_bus = std::make_unique<BusObject>(*m_monitor, m_settings.get());
        connect(m_bus.get(), &BusObject::showRequested, this, &Shell::showMain);
        m_bus->publish();
        // Tests drive the window through the bus; only in a launch where synthetic input counts,
        // which is for them and for demos.
        if (m_monitor->syntheticAllowed()) {
            m_probe = std::make_unique<WindowProbe>(*m_window);
            m_probe->publish();
        }
    }

    showMain();
}

Shell::~Shell() {
    setLanguageSettings(nullptr);
}

// Numbers, dates and Qt's own texts follow the interface language (German digits with German texts).
// Set before the windows rebuild.
void Shell::applyLocale() {
    applyInterfaceLanguage();
}

void Shell::quit() {
    // Not QCoreApplication::quit(): that first asks every window to close, and the main window
    // refuses (it only hides), which cancels the quit whenever that window is still there. The
    // loop's end is the quit itself: aboutToQuit, on which the monitor counts the pending word and
    // waits for its save.
    QCoreApplication::exit(0);
}

void Shell::showMain() {
    m_window->present();
}

QWidget* Shell::makeContent() {
    // A preview changes nothing of the desktop's: no extension is added from there.
    const SetupDesktop desktop{m_session->kind().input, m_previewHome ? nullptr : m_session->topBar()};
    return new Dashboard(*m_monitor, *m_updates, *m_settings, m_session->clock(), nullptr, desktop);
}

} // namespace keyglide
