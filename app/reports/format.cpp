#include "format.h"

#include "texts.h"

#include <QLocale>

#include <unicode/numberformatter.h>

#include <cmath>
#include <string>

namespace keyglide {

namespace {

// The default locale with grouping on even where the locale leaves it off (the C locale does).
QLocale groupingLocale() {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

QString statusIcon(const QString& status) {
    if (status == QLatin1String("error") || status == QLatin1String("interrupted") ||
        status == QLatin1String("unseen"))
        return QStringLiteral("exclamationmark.triangle");
    if (status == QLatin1String("paused")) return QStringLiteral("pause.circle");
    if (status == QLatin1String("protected")) return QStringLiteral("shield");
    if (status == QLatin1String("setup")) return QStringLiteral("lock");
    return QStringLiteral("pencil");
}

QString groupedText(int64_t value) {
    return groupingLocale().toString(static_cast<qlonglong>(value));
}

QString speedText(std::optional<int64_t> speed) {
    if (!speed) return QStringLiteral("\u2014");
    return groupedText(*speed);
}

namespace {

// Tenths of a minute, halves away from zero as every figure of the system rounds.
int64_t activeTenths(int64_t ms) {
    return static_cast<int64_t>(std::llround(static_cast<double>(ms) / 6000.0));
}

} // namespace

QString activeText(int64_t ms) {
    const int64_t tenths = activeTenths(ms);
    if (tenths % 10 == 0) return groupedText(tenths / 10);
    return groupingLocale().toString(static_cast<double>(tenths) / 10.0, 'f', 1);
}

double activeMinutes(int64_t ms) {
    return static_cast<double>(activeTenths(ms)) / 10.0;
}

QString wordsCounted(int64_t words) {
    return counted(QStringLiteral("wordCount"), static_cast<double>(words), groupedText(words));
}

QString keysCounted(int64_t keys) {
    return counted(QStringLiteral("keyCount"), static_cast<double>(keys), groupedText(keys));
}

QString charsCounted(int64_t chars) {
    return counted(QStringLiteral("charCount"), static_cast<double>(chars), groupedText(chars));
}

QString activeCounted(int64_t ms) {
    return counted(QStringLiteral("activeCount"), activeMinutes(ms), activeText(ms));
}

QString percentText(int64_t percent) {
    // ICU knows where each language puts the sign and which space goes before it; the digits stay
    // Qt's, like every other figure.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(QLocale().name().toLatin1().constData());
    const icu::UnicodeString sign = icu::number::NumberFormatter::withLocale(where)
                                        .unit(icu::NoUnit::percent())
                                        .formatInt(0, status)
                                        .toString(status);
    const QString digits = QLocale().toString(static_cast<qlonglong>(percent));
    if (U_FAILURE(status)) return digits + QLatin1Char('%');
    QString pattern(reinterpret_cast<const QChar*>(sign.getBuffer()), sign.length());
    const qsizetype zero = pattern.indexOf(QLatin1Char('0'));
    if (zero < 0) return digits + QLatin1Char('%');
    return pattern.replace(zero, 1, digits);
}

QString secondsText(double seconds) {
    return QLocale().toString(seconds, 'f', 1) + QStringLiteral(" s");
}

glide::Stats todayTotal(const glide::Rows& rows, std::string_view day) {
    glide::Stats sum;
    if (day.empty()) return sum;
    const auto [begin, end] = history::BucketKey::rowsOfDays(rows, day, day);
    for (auto it = begin; it != end; ++it) sum += it->second;
    return sum;
}

glide::Stats todayTotal(const glide::Rows& rows, history::Date now) {
    return todayTotal(rows, history::dayKey(now));
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor accent(const QPalette& palette) {
    return accent(isDark(palette));
}

QColor accent(bool dark) {
    return dark ? QColor::fromRgbF(0.36f, 0.85f, 0.78f) : QColor::fromRgbF(0.01f, 0.42f, 0.39f);
}

QColor textShade(const QPalette& palette, float share) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    return QColor::fromRgbF(text.redF() * share + window.redF() * (1 - share),
                            text.greenF() * share + window.greenF() * (1 - share),
                            text.blueF() * share + window.blueF() * (1 - share));
}

QColor secondaryText(const QPalette& palette) {
    return textShade(palette, 0.62f);
}

} // namespace keyglide
