#include "sharing_screens.h"

#include "sharing/score_card.h"
#include "sharing/share_editor.h"
#include "ui/format.h"
#include "ui/texts.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QLocale>

#include <cstdio>
#include <utility>

namespace keyglide {

void saveSharingScreens(const QString& language, const QPalette& light, const QPalette& dark,
                        const QString& out) {
    Snapshot report;
    report.title = QLocale().toString(QDate(2025, 3, 5), QLocale::ShortFormat);
    report.headline = groupedText(12345);
    report.label = localized(QStringLiteral("words"));
    report.metrics = {{speedText(57), QStringLiteral("WPM")},
                      {activeText(96 * 60000 + 30000), localized(QStringLiteral("active"))},
                      {groupedText(61230), localized(QStringLiteral("keys"))}};
    for (int hour = 0; hour < 24; ++hour) report.bars << (hour >= 8 && hour <= 18 ? (hour * 37) % 90 : 0);
    report.speed = 57;

    Snapshot test;
    test.title =
        localized(QStringLiteral("trainer")) + QStringLiteral(" · ") + language + QStringLiteral(" · 30s");
    test.headline = groupedText(68);
    test.label = QStringLiteral("WPM");
    test.metrics = {
        {QStringLiteral("97%"), localized(QStringLiteral("accuracy"))},
        {groupedText(3), localized(QStringLiteral("mistakes"))},
        {QLocale().toString(30.0, 'f', 1) + QStringLiteral(" s"), localized(QStringLiteral("time"))}};
    for (int second = 1; second <= 30; ++second) test.bars << 40 + (second * 13) % 35;
    if (language == QLatin1String("en")) test.speed = 68; // the trainer compares English tests only
    test.trainer = true;

    auto format = [](bool tall) { return tall ? QStringLiteral("portrait") : QStringLiteral("square"); };
    for (const auto& [name, snapshot] : {std::pair{"report", report}, std::pair{"trainer", test}}) {
        for (bool tall : {false, true}) {
            const QString path = out + QStringLiteral("/share-card-%1-%2-%3.png")
                                           .arg(QString::fromLatin1(name), language, format(tall));
            const std::optional<QByteArray> png = renderPNG(snapshot, tall);
            QFile file(path);
            if (!png || !file.open(QIODevice::WriteOnly) || file.write(*png) != png->size())
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        }
    }
    for (bool isDark : {false, true}) {
        QApplication::setPalette(isDark ? dark : light);
        for (bool tall : {false, true}) {
            ShareEditor editor(tall ? test : report);
            editor.setTall(tall);
            editor.show();
            QApplication::processEvents();
            const QString path =
                out +
                QStringLiteral("/share-editor-%1-%2-%3.png")
                    .arg(language, isDark ? QStringLiteral("dark") : QStringLiteral("light"), format(tall));
            if (!editor.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        }
    }
}

} // namespace keyglide
