#pragma once

// The status item's label: the feather with today's figure while counting, or the status symbol
// alone; and its picture for the tray, where the figure must be readable at 22 to 32 pixels.

#include "history/calendar.h"

#include <glide/stats.h>

#include <QIcon>
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace keyglide {

class Monitor;

struct MenuLabel {
    bool feather = false; // the brand image leads; false: the status symbol stands alone
    QString symbol;       // that status symbol; empty with the feather
    QString text;         // what follows the feather: "42 WPM", "— WPM", "1,234" or nothing
    QString figure;  // the figure alone, short enough for the tray ("42", "—", "1.2k"); empty: image only
    QString counted; // the text with what it counts, for the tooltip ("1,234 words"); empty: the text
    bool operator==(const MenuLabel&) const = default;
};

// The label from plain values: `menu` is the "menu" setting (0 live speed, 2 image only, any other
// value today's words); `today` the sum of today's rows.
MenuLabel menuLabel(const QString& status, std::optional<int64_t> live, const glide::Stats& today,
                    int64_t menu);
// The same from the monitor, with today's rows as it sums them (Monitor::today()).
MenuLabel menuLabel(Monitor& m, int64_t menu);

// The tooltip (and title) of the status item: the product name and the label's text, or the
// localized status while there is no text.
QString menuToolTip(const QString& status, const MenuLabel& label);

// The label as one line of text for panels that show text (GNOME's top bar, `keyglide status`):
// the text that follows the feather, or the localized status where the symbol stands alone.
QString panelText(const QString& status, const MenuLabel& label);

// A count in at most four characters: 999, 1.2k (one decimal, cut off, in the locale's form),
// 12k, 123k, 1.2M.
QString compactCount(int64_t count);

// Whether the panel that holds the icon is dark, as far as the desktops named in
// XDG_CURRENT_DESKTOP and the lightness of the application palette's window colour tell.
bool panelLooksDark(const QString& desktops, qreal paletteLightness);

// The label's marks alone (the figure, the feather, the status symbol): `size` logical pixels
// square at `dpr`, light marks for a dark panel or dark marks for a light one. The tray pads wider
// pictures to a square, so the figure is fitted into the square instead.
QImage paintTrayMarks(const MenuLabel& label, int size, qreal dpr, bool darkPanel);

// The label drawn for a panel: the marks with a rim of the colour of the panel they are meant
// for, so that they still read when the panel turns out to be the other one.
QImage paintTrayIcon(const MenuLabel& label, int size, qreal dpr, bool darkPanel);

// The label at the sizes panels ask for (16 to 64 pixels), each drawn for its size.
QIcon trayIcon(const MenuLabel& label, bool darkPanel, qreal dpr = 1.0);

} // namespace keyglide
