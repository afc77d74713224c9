#pragma once

// Texts, figures and colours that every view shows the same way. No widgets here.

#include "history/calendar.h"

#include <glide/stats.h>

#include <QColor>
#include <QPalette>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace keyglide {

// The symbol name of a status word: "exclamationmark.triangle" for "error", "interrupted" and "unseen",
// "pause.circle", "shield" for "protected", "lock" for "setup", "pencil" for everything else.
QString statusIcon(const QString& status);

// A whole number in the default locale's form, always with digit grouping.
QString groupedText(int64_t value);

// A speed in the default locale's grouped form, or "—" when there is none.
QString speedText(std::optional<int64_t> speed);

// Active milliseconds as minutes with at most one fraction digit in the default locale: 12.5, 3.
QString activeText(int64_t ms);
// The minutes that activeText() shows, as a number: 12.5, 3.
double activeMinutes(int64_t ms);

// Counts with their nouns in the interface language's grammar, the number grouped: "8 217 słów",
// "1 word", "61,8 minuty aktywności".
QString wordsCounted(int64_t words);
QString keysCounted(int64_t keys);
QString charsCounted(int64_t chars);
QString activeCounted(int64_t ms);

// A whole percentage the way the default locale writes one: "99%", "99 %" (German, French, …).
QString percentText(int64_t percent);
// Seconds with one fraction digit in the default locale, and the unit: "30.0 s", "30,0 s".
QString secondsText(double seconds);

// The sum of the rows of one day (keys that begin with its day key); zero when there are none.
glide::Stats todayTotal(const glide::Rows& rows, std::string_view day);
// The same for the day of `now` in the shared calendar.
glide::Stats todayTotal(const glide::Rows& rows, history::Date now = std::chrono::system_clock::now());

// Dark appearance: the palette's window colour is dark.
bool isDark(const QPalette& palette);
// The interface's accent colour for the appearance of `palette`, or for a dark or light one.
QColor accent(const QPalette& palette);
QColor accent(bool dark);
// The text colour of `palette` mixed into its window colour: `share` of the text, the rest the
// window's.
QColor textShade(const QPalette& palette, float share);
// The secondary (dimmed) text colour of `palette`.
QColor secondaryText(const QPalette& palette);

} // namespace keyglide
