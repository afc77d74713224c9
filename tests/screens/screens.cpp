// Renders the tray icon, the popover and the main window to PNG files in several languages, light
// and dark, so that a person can look at them: keyglide-screens OUTPUT_FOLDER.

#include "counted_screens.h"
#include "history/calendar.h"
#include "history/history.h"
#include "monitor/monitor.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "report_screens.h"
#include "reports/menu_label.h"
#include "reports/pop.h"
#include "screen_languages.h"
#include "shell/main_window.h"
#include "testing/fakes.h"
#include "trainer_screens.h"
#include "ui/texts.h"
#include "window_screens.h"

#include "sharing_screens.h"
#include "sync_screens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

using namespace keyglide;

namespace {

QPalette darkPalette() {
    // From the button and window colours Qt derives the light, mid and dark shades that frames,
    // check boxes and separators are drawn with, as a desktop's dark theme sets them.
    QPalette p(QColor(0x3a, 0x3a, 0x3e), QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x36));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    p.setColor(QPalette::PlaceholderText, QColor(0x99, 0x99, 0x99));
    p.setColor(QPalette::Highlight, QColor(0x5c, 0xd9, 0xc7));
    p.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return p;
}

void save(QWidget& widget, const QString& path) {
    widget.ensurePolished();
    widget.adjustSize();
    QApplication::processEvents();
    if (!widget.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Tray icons at the sizes panels use, each magnified 4× with its real pixels, drawn for a dark or
// a light panel and laid on both: the top row on a dark panel, the bottom row on a light one.
void saveTray(const MenuLabel& label, bool darkPanel, const QString& path) {
    const QList<int> sizes{22, 24, 32};
    QImage sheet(4 * (22 + 24 + 32 + 40), 2 * 4 * 40, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    for (const bool darkRow : {true, false}) {
        const int top = darkRow ? 0 : 4 * 40;
        painter.fillRect(QRect(0, top, sheet.width(), 4 * 40),
                         darkRow ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf0, 0xf0, 0xf0));
        int x = 8;
        for (int size : sizes) {
            QImage icon = paintTrayIcon(label, size, 1.0, darkPanel);
            painter.drawImage(QRect(x, top + 16, icon.width() * 4, icon.height() * 4), icon);
            x += icon.width() * 4 + 24;
        }
    }
    painter.end();
    sheet.save(path);
}

} // namespace

// The main window on one screen size and scale, in a process of its own (the scale is fixed when
// the application starts): keyglide-screens OUTPUT_FOLDER --screen WIDTHxHEIGHT SCALE.
int saveScreenSize(int argc, char** argv) {
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QStringList size = QString::fromLocal8Bit(argv[3]).split(u'x');
    const QSize screen(size.value(0).toInt(), size.value(1).toInt());
    QTemporaryDir home;
    const QString config = home.filePath(QStringLiteral("screen.json"));
    {
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        file.write(QStringLiteral(R"({"screens":[{"name":"screen","x":0,"y":0,"width":%1,"height":%2,)"
                                  R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                       .arg(screen.width())
                       .arg(screen.height())
                       .toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", argv[4]);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    {
        history::History store;
        store.load();
        glide::Rows rows;
        rows[history::bucketKey(std::chrono::system_clock::now(), "")] =
            glide::Stats(1234, 6170, 7300, 23 * 60000);
        store.save(rows);
    }
    Settings settings;
    settings.setValue(settings_keys::started, true);
    settings.setValue(settings_keys::language, QStringLiteral("en"));
    setLanguageSettings(&settings);
    FakePlatform fake;
    Monitor monitor(fake.platform(), &settings, false);
    saveWindowOnScreen(monitor, settings, screen,
                       out + QStringLiteral("/window-%1-scale%2.png")
                                 .arg(QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])));
    setLanguageSettings(nullptr);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string_view(argv[2]) == "--screen") return saveScreenSize(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    QDir().mkpath(out);

    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    {
        // A day of typing to show.
        history::History store;
        store.load();
        glide::Rows rows;
        glide::Stats today(1234, 6170, 7300, 23 * 60000 + 30000);
        rows[history::bucketKey(std::chrono::system_clock::now(), "")] = today;
        store.save(rows);
    }
    Settings settings;
    settings.setValue(settings_keys::started, true);
    setLanguageSettings(&settings);
    FakePlatform fake;
    fake.focus.setFrontmost("org.gnome.TextEditor", 7);
    const SystemClock clock; // the day of typing above is today
    Monitor monitor(fake.platform(), &settings, false);

    const QPalette light = QApplication::style()->standardPalette();
    for (const char* language : everyLanguage) {
        settings.setValue(settings_keys::language, QString::fromLatin1(language));
        applyInterfaceLanguage();
        for (bool dark : {false, true}) {
            QApplication::setPalette(dark ? darkPalette() : light);
            const QString tag = QStringLiteral("%1-%2").arg(
                QString::fromLatin1(language), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            {
                Pop pop(monitor, clock);
                pop.refresh();
                save(pop, out + QStringLiteral("/popover-") + tag + QStringLiteral(".png"));
            }
            {
                saveMainWindow(monitor, settings,
                               out + QStringLiteral("/main-") + tag + QStringLiteral(".png"));
            }
        }
    }

    struct Case {
        const char* name;
        QString status;
        std::optional<int64_t> live;
        int64_t menu;
    };
    glide::Stats today(1234, 6170, 7300, 23 * 60000);
    const Case cases[] = {
        {"live", QStringLiteral("tracking"), 57, 0},  {"no-live", QStringLiteral("idle"), std::nullopt, 0},
        {"words", QStringLiteral("tracking"), 57, 1}, {"image", QStringLiteral("tracking"), 57, 2},
        {"paused", QStringLiteral("paused"), 57, 0},  {"protected", QStringLiteral("protected"), {}, 0},
        {"setup", QStringLiteral("setup"), {}, 0},    {"error", QStringLiteral("error"), {}, 0},
        {"fast", QStringLiteral("tracking"), 142, 0}, {"many-words", QStringLiteral("tracking"), 50, 1},
    };
    for (const Case& c : cases) {
        glide::Stats sum = today;
        if (std::string_view(c.name) == "many-words") sum.words = 123456;
        const MenuLabel label = menuLabel(c.status, c.live, sum, c.menu);
        for (bool darkPanel : {true, false})
            saveTray(label, darkPanel,
                     out + QStringLiteral("/tray-%1-%2.png")
                               .arg(QString::fromLatin1(c.name),
                                    darkPanel ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    // The trainer page: ready, running against the best, finished.
    for (const char* language : everyLanguage) {
        settings.setValue(settings_keys::language, QString::fromLatin1(language));
        applyInterfaceLanguage();
        for (bool dark : {false, true}) {
            QApplication::setPalette(dark ? darkPalette() : light);
            const QString tag = QStringLiteral("%1-%2").arg(
                QString::fromLatin1(language), dark ? QStringLiteral("dark") : QStringLiteral("light"));
            saveTrainerScreens(settings, QApplication::palette(), out, tag);
        }
    }

    // ---- Sharing: the share cards and the share editor.
    for (const char* language : everyLanguage) {
        settings.setValue(settings_keys::language, QString::fromLatin1(language));
        applyInterfaceLanguage();
        saveSharingScreens(QString::fromLatin1(language), light, darkPalette(), out);
    }

    // ---- The main window: the welcome flow, setup, the dashboard's pages and the confirmation.
    saveWindowScreens(settings, monitor, light, darkPalette(), out);

    // ---- Combining with other computers: the settings' part and the overview on all of them.
    saveSyncScreens(settings, monitor, light, darkPalette(), out);

    // ---- The report pages.
    saveReportScreens(settings, fake.platform(), light, darkPalette(), out);

    // ---- Counts with their nouns in Polish, Ukrainian and English: 1, 2, 5 and 22.
    QApplication::setPalette(light);
    saveCountedScreens(settings, fake.platform(), out);

    // ---- The main window on small screens: 1920 × 1080 at scale 2, 1366 × 768 at scale 1.
    for (const auto& [size, scale] : {std::pair("1920x1080", "2"), std::pair("1366x768", "1")})
        QProcess::execute(
            QCoreApplication::applicationFilePath(),
            {out, QStringLiteral("--screen"), QString::fromLatin1(size), QString::fromLatin1(scale)});

    setLanguageSettings(nullptr);
    std::printf("%s\n", qPrintable(QDir(out).absolutePath()));
    return 0;
}
