#pragma once

#include <QPalette>
#include <QString>

namespace keyglide {

class Settings;

// The trainer page ready, running against the best with a mistake, and finished, written as
// trainer-STATE-TAG.png into `out`, in the current language and `palette`.
void saveTrainerScreens(Settings& settings, const QPalette& palette, const QString& out, const QString& tag);

} // namespace keyglide
