#pragma once

// The colours every view takes from the palette: light or dark, the accent, dimmed text.

#include <QColor>
#include <QPalette>

namespace keyglide {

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
