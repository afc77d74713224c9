#include "report_screens.h"
#include "screen_languages.h"
#include "ui/texts.h"

#include "history/calendar.h"
#include "history/history.h"
#include "monitor/monitor.h"
#include "platform/settings.h"
#include "reports/report.h"
#include "sharing/share_editor.h" // share_result.h needs it whole
#include "sharing/share_result.h"
#include "shell/stored_page.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>
#include <optional>

namespace keyglide {

namespace {

void save(QWidget& widget, const QString& path) {
    widget.ensurePolished();
    widget.adjustSize();
    QApplication::processEvents();
    if (!widget.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A month of typing up to now, 08:00 to 21:59, in four applications; one day without the split.
void storeMonth(history::Date now) {
    history::History store;
    store.load();
    glide::Rows rows;
    const char* apps[] = {"org.gnome.TextEditor", "org.mozilla.firefox", "code", "org.gnome.Terminal"};
    uint32_t seed = 7;
    for (int day = 0; day < 30; ++day)
        for (int hour = 8; hour <= 21; ++hour) {
            seed = seed * 1103515245u + 12345u;
            const int64_t words = (seed >> 16) % 900 * (hour < 12 || hour > 18 ? 1 : 2);
            glide::Stats row(words, words * 6, words * 7 + 40, words * 400 + 30000);
            row.back = words / 9;
            row.marks = {words / 12, words / 9, words / 60, words / 90, 3, 2, words / 40, words / 30, 1};
            const auto at = history::atHour(history::addDays(now, -day), hour);
            rows[history::bucketKey(at, day == 3 ? "" : apps[(seed >> 8) % 4])] = row;
        }
    store.save(rows);
}

} // namespace

void saveReportScreens(Settings& settings, const Platform& platform, const QPalette& light,
                       const QPalette& dark, const QString& out) {
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    const QStringList kept{settings_keys::language, settings_keys::apps};
    QList<std::optional<QVariant>> before;
    for (const QString& key : kept)
        before.append(settings.contains(key) ? std::optional(settings.value(key)) : std::nullopt);
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    const auto now = std::chrono::system_clock::now();
    storeMonth(now);
    settings.setValue(settings_keys::apps, true);
    {
        Monitor monitor(platform, &settings, false);
        struct Page {
            const char* name;
            bool demo;
            DashboardPage page;
            int64_t span;
            int64_t back = 0; // days before today
        };
        const Page pages[] = {{"day", false, DashboardPage::overview, 1},
                              {"month", false, DashboardPage::overview, 30},
                              {"activity", false, DashboardPage::activity, 7},
                              {"activity-day", false, DashboardPage::activity, 1},
                              {"sample", true, DashboardPage::overview, 7},
                              {"sample-activity", true, DashboardPage::activity, 1},
                              {"empty", false, DashboardPage::overview, 1, 45}};
        for (const char* code : everyLanguage) {
            settings.setValue(settings_keys::language, QString::fromLatin1(code));
            applyInterfaceLanguage();
            for (bool isDark : {false, true}) {
                QApplication::setPalette(isDark ? dark : light);
                for (const Page& page : pages) {
                    monitor.setDemo(page.demo);
                    monitor.setPage(page.page);
                    // The dashboard's content column: 36 points of margin, at the window's least width.
                    QWidget column;
                    column.setAutoFillBackground(true);
                    auto* layout = new QVBoxLayout(&column);
                    layout->setContentsMargins(36, 36, 36, 36);
                    const auto date = history::addDays(now, -page.back).time().time_since_epoch().count();
                    auto* report = new Report(monitor, QDateTime::fromMSecsSinceEpoch(date), page.span,
                                              &column, shareResults());
                    layout->addWidget(report);
                    column.setFixedWidth(638);
                    const QString tag = QStringLiteral("%1-%2").arg(
                        QString::fromLatin1(code), isDark ? QStringLiteral("dark") : QStringLiteral("light"));
                    save(column,
                         out + QStringLiteral("/report-%1-%2.png").arg(QString::fromLatin1(page.name), tag));
                    if (QLatin1String(page.name) == QLatin1String("day")) {
                        report->setInfo(true);
                        save(*report->findChild<FormulaPopup*>(),
                             out + QStringLiteral("/formula-day-%1.png").arg(tag));
                        report->setInfo(false);
                    }
                }
                // "What is stored", at the size it opens with, on the day before yesterday.
                StoredPage stored(monitor);
                stored.chooseDay(history::dayKey(history::addDays(now, -2)));
                stored.ensurePolished();
                QApplication::processEvents();
                const QString tag = QStringLiteral("%1-%2").arg(
                    QString::fromLatin1(code), isDark ? QStringLiteral("dark") : QStringLiteral("light"));
                if (!stored.grab().save(out + QStringLiteral("/stored-%1.png").arg(tag)))
                    std::fprintf(stderr, "cannot write stored-%s.png\n", qPrintable(tag));
            }
        }
        monitor.quit();
    }
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (before[i])
            settings.setValue(kept[i], *before[i]);
        else
            settings.removeKey(kept[i]);
    }
    qputenv("XDG_DATA_HOME", data);
}

} // namespace keyglide
