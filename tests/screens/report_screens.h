#pragma once

#include <QPalette>
#include <QString>

namespace keyglide {

class Settings;
struct Platform;

// The report pages over a month of typing split by application, over the sample rows, and of
// an empty day, with the formula popover, and the "What is stored" window, in every language and
// in `light` and `dark`, as report-PAGE-LANGUAGE-PALETTE.png, formula-day-LANGUAGE-PALETTE.png and
// stored-LANGUAGE-PALETTE.png in `out`. The rows go to a
// data folder of their own; the settings are put back as they were.
void saveReportScreens(Settings& settings, const Platform& platform, const QPalette& light,
                       const QPalette& dark, const QString& out);

} // namespace keyglide
