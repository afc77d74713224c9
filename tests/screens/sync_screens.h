#pragma once

#include <QPalette>
#include <QString>

namespace keyglide {

class Monitor;
class Settings;

// Combining with other computers: the settings' part with one laptop combined and three files
// skipped, and the overview on all computers with the header's switch, in every language, light
// and dark, as sync-settings-… and sync-overview-… into `out`. Combining is off again afterwards.
void saveSyncScreens(Settings& settings, Monitor& monitor, const QPalette& light, const QPalette& dark,
                     const QString& out);

} // namespace keyglide
