#include "snapshot.h"

#include "links.h"
#include "texts.h"

#include <QStringList>

namespace keyglide {

QString Snapshot::comparison() const {
    if (!speed) return {};
    const int64_t value = *speed;
    QString difference;
    if (value > referenceSpeed) {
        difference = QLatin1Char('+') + QString::number(value - referenceSpeed);
    } else {
        // Below the reference the distance is taken unsigned, so that no speed overflows.
        const uint64_t below = static_cast<uint64_t>(referenceSpeed) - static_cast<uint64_t>(value);
        difference = below == 0 ? QStringLiteral("0") : QLatin1Char('-') + QString::number(below);
    }
    return difference + QStringLiteral(" WPM \u00B7 ") + localized(QStringLiteral("reference")) +
           QStringLiteral(" %1 WPM").arg(referenceSpeed);
}

QString Snapshot::shareText() const {
    QStringList lines;
    lines << QStringLiteral("Keyglide \u00B7 ") + title;
    lines << (headlineCaption.isEmpty() ? headline + QLatin1Char(' ') + label : headlineCaption);
    QStringList cells;
    for (qsizetype i = 0; i < metrics.size(); ++i) {
        const QString caption = metricCaptions.value(i);
        cells << (caption.isEmpty() ? metrics[i].first + QLatin1Char(' ') + metrics[i].second : caption);
    }
    lines << cells.join(QStringLiteral(" \u00B7 "));
    if (speed) {
        lines << comparison();
        lines << localized(trainer ? QStringLiteral("practiceNote") : QStringLiteral("workNote"));
    }
    lines << siteHost() + QStringLiteral(" #Keyglide");
    return lines.join(QLatin1Char('\n'));
}

} // namespace keyglide
