#pragma once

// Texts and figures that every view shows the same way. No widgets here.

#include <QString>

#include <cstdint>
#include <optional>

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

} // namespace keyglide
