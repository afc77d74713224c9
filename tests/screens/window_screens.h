#pragma once

#include <QPalette>
#include <QSize>
#include <QString>

#include <functional>

namespace keyglide {

class Monitor;
class Settings;

class Dashboard;

// The main window at its default size with a dashboard over `monitor`, on its current page, after
// `before` (when given) did what the picture is to show.
void saveMainWindow(Monitor& monitor, Settings& settings, const QString& path,
                    const std::function<void(Dashboard&)>& before = {});

// The welcome flow (intro, setup, the try-out), the dashboard's pages with counted days and with
// sample data, and the confirmation dialog, in en, de and ja, light and dark, written as
// NAME-LANGUAGE-APPEARANCE.png into `out`. `monitor` has finished setup.
void saveWindowScreens(Settings& settings, Monitor& monitor, const QPalette& light, const QPalette& dark,
                       const QString& out);

// The main window as it opens on a screen of `screen` device pixels at the process's scale
// factor: the window, sized for that screen, laid on a picture of the whole screen. Run in a
// process whose offscreen screen has that size.
void saveWindowOnScreen(Monitor& monitor, Settings& settings, QSize screen, const QString& path);

} // namespace keyglide
