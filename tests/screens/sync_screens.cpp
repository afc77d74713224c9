#include "sync_screens.h"
#include "screen_languages.h"
#include "window_screens.h"

#include "history/calendar.h"
#include "history/device_file.h"
#include "monitor/device_sync.h"
#include "monitor/monitor.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "shell/dashboard.h"
#include "shell/main_window.h"
#include "ui/texts.h"
#include "updates/updates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <functional>

namespace keyglide {

namespace {

history::DeviceFile laptop() {
    history::DeviceFile file;
    file.device = "a0b1c2d3-e4f5-4a6b-8c7d-9e0f1a2b3c4d";
    file.name = "Laptop";
    file.written = QDateTime::currentMSecsSinceEpoch() - 20 * 60000;
    file.rows[history::bucketKey(std::chrono::system_clock::now(), "")] =
        glide::Stats(2100, 10500, 12400, 41 * 60000);
    return file;
}

} // namespace

void saveSyncScreens(Settings& settings, Monitor& monitor, const QPalette& light, const QPalette& dark,
                     const QString& out) {
    DeviceSync* devices = monitor.devices();
    if (!devices) return;
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString();
    const history::DeviceFile file = laptop();
    history::writeDevice(path, file);
    const std::string bytes = history::encodeDevice(file);
    std::ofstream(path + "/" + file.device + ".sync-conflict-20250305-101500-7XKQ2MB.keyglide",
                  std::ios::binary)
        << bytes;
    std::ofstream(path + "/office.keyglide", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(path + "/notes.keyglide", std::ios::binary)
        << "these are notes, not a file of computer counts";
    devices->setFolder(folder.path());
    devices->setName(QStringLiteral("Desk"));
    devices->setEnabled(true);
    QElapsedTimer waited;
    waited.start();
    while (devices->entries().size() < 4 && waited.elapsed() < 10000) {
        QApplication::processEvents();
        QThread::msleep(10);
    }

    for (const char* language : everyLanguage) {
        settings.setValue(settings_keys::language, QString::fromLatin1(language));
        applyInterfaceLanguage();
        for (bool isDark : {false, true}) {
            QApplication::setPalette(isDark ? dark : light);
            const QString tag = QStringLiteral("%1-%2").arg(
                QString::fromLatin1(language), isDark ? QStringLiteral("dark") : QStringLiteral("light"));
            auto name = [&](const char* what) {
                return out + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(what), tag);
            };

            devices->setAll(false);
            monitor.setPage(DashboardPage::settings);
            saveMainWindow(monitor, settings, name("sync-settings"), [](Dashboard& dashboard) {
                auto* scroll = dashboard.findChild<QScrollArea*>();
                auto* part = dashboard.findChild<QWidget*>(QStringLiteral("deviceSync"));
                if (scroll && part) scroll->ensureWidgetVisible(part, 0, 40);
            });
            devices->setAll(true);
            monitor.setPage(DashboardPage::overview);
            saveMainWindow(monitor, settings, name("sync-overview"));
        }
    }
    devices->setAll(false);
    devices->setEnabled(false);
    devices->setFolder(QString());
    monitor.setPage(DashboardPage::overview);
}

} // namespace keyglide
