#include "window_screens.h"
#include "screen_languages.h"
#include "ui/texts.h"

#include "monitor/monitor.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "shell/dashboard.h"
#include "shell/main_window.h"
#include "testing/fakes.h"
#include "updates/updates.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace keyglide {

namespace {

void settle() {
    // Layouts nested in the scroll areas settle over a few turns.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void saveWindow(Monitor& monitor, Settings& settings, const QString& path,
                const std::function<void(Dashboard&)>& before = {}) {
    // A check that nobody answers: no banner.
    const SystemClock clock;
    Updates updates(&settings, clock, true, QUrl(QStringLiteral("https://127.0.0.1:1")));
    MainWindow window(settings, [&] { return new Dashboard(monitor, updates, settings, clock); });
    window.resize(1000, 700);
    window.show();
    settle();
    if (before) before(*static_cast<Dashboard*>(window.content()));
    settle();
    if (!window.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

} // namespace

void saveWindowOnScreen(Monitor& monitor, Settings& settings, QSize screen, const QString& path) {
    const SystemClock clock;
    Updates updates(&settings, clock, true, QUrl(QStringLiteral("https://127.0.0.1:1")));
    MainWindow window(settings, [&] { return new Dashboard(monitor, updates, settings, clock); });
    window.present();
    settle();
    const QPixmap shot = window.grab();
    const qreal dpr = shot.devicePixelRatio();
    QImage picture(screen, QImage::Format_RGB32);
    picture.fill(QColor(0x3b, 0x4a, 0x5a)); // the desktop
    QPainter painter(&picture);
    // Where a window manager's title bar and borders would go (the room the window leaves).
    const QRect inner(QPoint(8, 40) * dpr, shot.size());
    painter.fillRect(inner.adjusted(-8 * dpr, -40 * dpr, 8 * dpr, 8 * dpr), QColor(0x22, 0x22, 0x22));
    painter.drawPixmap(inner, shot); // pixel for pixel
    painter.end();
    if (!picture.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

void saveMainWindow(Monitor& monitor, Settings& settings, const QString& path,
                    const std::function<void(Dashboard&)>& before) {
    saveWindow(monitor, settings, path, before);
}

void saveWindowScreens(Settings& settings, Monitor& monitor, const QPalette& light, const QPalette& dark,
                       const QString& out) {
    // A user who has not finished setup, with one application excluded, in a home of its own.
    QTemporaryDir freshHome;
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", freshHome.filePath(QStringLiteral("data")).toLocal8Bit());
    Settings fresh(freshHome.filePath(QStringLiteral("Keyglide.conf")));
    FakePlatform setupFake;
    setupFake.focus.setFrontmost("org.gnome.TextEditor", 7);
    Monitor setup(setupFake.platform(), &fresh, false);
    setup.setExclusions({QStringLiteral("org.keepassxc.KeePassXC")});
    FakePlatform previewFake;
    Monitor preview(previewFake.platform(), nullptr, true);

    for (const char* language : everyLanguage) {
        settings.setValue(settings_keys::language, QString::fromLatin1(language));
        fresh.setValue(settings_keys::language, QString::fromLatin1(language));
        applyInterfaceLanguage();
        for (bool isDark : {false, true}) {
            QApplication::setPalette(isDark ? dark : light);
            const QString tag = QStringLiteral("%1-%2").arg(
                QString::fromLatin1(language), isDark ? QStringLiteral("dark") : QStringLiteral("light"));
            auto file = [&](const char* name) {
                return out + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(name), tag);
            };

            preview.setDemo(false);
            saveWindow(preview, settings, file("welcome-intro"));
            saveWindow(setup, fresh, file("welcome-setup"));
            saveWindow(setup, fresh, file("welcome-tryout"), [&](Dashboard&) {
                setup.requestAccess();
                setup.refresh();
            });
            setup.cancelTest();
            // The permission could not be asked for: the page says why.
            saveWindow(setup, fresh, file("welcome-nohelper"), [&](Dashboard&) {
                setupFake.permission.setPermitted(false);
                setupFake.permission.setError(InputError::helperMissing);
                setup.refresh();
            });
            setupFake.permission.setError(InputError::none);
            setupFake.permission.setPermitted(true);
            setup.refresh();

            // The pictures are numbered in the sidebar's order.
            for (DashboardPage page : {DashboardPage::overview, DashboardPage::activity,
                                       DashboardPage::trainer, DashboardPage::settings}) {
                monitor.setPage(page);
                saveWindow(monitor, settings,
                           file(QStringLiteral("dashboard-%1").arg(int(page)).toLatin1().constData()));
            }
            preview.setDemo(true);
            for (DashboardPage page :
                 {DashboardPage::overview, DashboardPage::trainer, DashboardPage::settings}) {
                preview.setPage(page);
                saveWindow(preview, settings,
                           file(QStringLiteral("sample-%1").arg(int(page)).toLatin1().constData()));
            }
            preview.setDemo(false);

            monitor.setPage(DashboardPage::settings);
            saveWindow(monitor, settings, file("confirm-window"), [&](Dashboard& dashboard) {
                for (QAbstractButton* button : dashboard.findChildren<QAbstractButton*>())
                    if (button->objectName() == QStringLiteral("wipe")) button->click();
                settle();
                if (auto* box = dashboard.findChild<QMessageBox*>()) {
                    box->adjustSize();
                    settle();
                    box->grab().save(file("confirm"));
                    box->reject();
                }
            });
        }
    }
    qputenv("XDG_DATA_HOME", data);
}

} // namespace keyglide
