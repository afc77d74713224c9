#include "trainer_texts.h"

#include "ui/format.h"
#include "ui/texts.h"

namespace keyglide {

QString speedTileText(const TrainerState& state) {
    return state.showsSpeed() ? QString::number(state.test().wpm()) : QStringLiteral("—");
}

QString accuracyTileText(const TrainerState& state) {
    const std::optional<int64_t> accuracy = state.test().accuracy();
    return accuracy ? percentText(*accuracy) : QStringLiteral("—");
}

QString countTileText(const TrainerState& state) {
    if (state.countsDown()) return QStringLiteral("%1s").arg(state.remainingSeconds());
    return QStringLiteral("%1/%2").arg(state.test().words()).arg(state.passageWords());
}

QString bestText(const TrainerState& state) {
    return localized(QStringLiteral("bestScore")) + QStringLiteral(" · ") + speedText(state.best()) +
           QStringLiteral(" WPM");
}

QString raceCaption(const TrainerState& state) {
    const std::optional<Race> race = state.raceNow();
    if (!race) return {};
    return QStringLiteral("● %1 WPM   /   ").arg(state.test().wpm()) +
           localized(QStringLiteral("bestScore")) + QStringLiteral(" %1 WPM   ·   ").arg(state.pace()) +
           counted(QStringLiteral("charCount"), static_cast<double>(race->lead),
                   QString::fromStdString(signedText(race->lead)));
}

QString dailyText() {
    return QStringLiteral("25 · ") + localized(QStringLiteral("accuracy")) + QStringLiteral(" ≥ ") +
           percentText(90) + QStringLiteral(" · +50 XP");
}

QString modeText(const std::string& mode) {
    const QString key = QString::fromStdString(mode);
    const QString separator = QStringLiteral(" · ");
    QStringList parts = key.split(separator);
    if (parts.size() < 2) return key;
    QString& kind = parts[1];
    bool whole = false;
    if (kind == QLatin1String("D25")) {
        kind = localized(QStringLiteral("dailyRun"));
    } else if (kind.endsWith(QLatin1Char('w'))) {
        const qint64 words = kind.chopped(1).toLongLong(&whole);
        if (whole)
            kind = counted(QStringLiteral("wordCount"), static_cast<double>(words), groupedText(words));
    }
    return parts.join(separator);
}

QStringList lengthLabels(bool timed) {
    QStringList labels;
    for (int64_t length : lengthChoices(timed))
        labels << (timed ? QStringLiteral("%1s").arg(length) : QString::number(length));
    return labels;
}

} // namespace keyglide
