#pragma once

// Moments as the interface shows them: a time of day, a month and day, a date, in the locale of
// the interface language and the local time of the shared calendar.

#include "history/calendar.h"

#include <QString>

#include <string>

namespace keyglide {

enum class DateForm {
    time,     // the locale's short time of day without a date: 9:00 AM, 09:00
    monthDay, // the abbreviated month and the day: Mar 5, 5. März
    date,     // the abbreviated date: Mar 5, 2025
};

// The locale the texts are formed in: the interface language, with the system's region when the
// system speaks that language ("de_AT" for German on an Austrian system), else the language's home
// region ("de_DE", "pt_PT").
std::string dateLocale();

QString dateText(history::Date moment, DateForm form);

} // namespace keyglide
