#pragma once

// Icons by the platform symbol names the views use ("pencil", "gearshape", "chevron.left", …):
// the desktop theme's icon of the same meaning where the theme has one, else a bundled line
// drawing in one colour. "feather" is the brand image, always the bundled one.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace keyglide {

// Every symbol name that has an icon, in no particular order.
QStringList symbolNames();

// The freedesktop icon name standing in for a symbol; empty for the bundled-only ones and unknown names.
QString themeIconName(const QString& name);

// The theme's icon, or the bundled drawing in the application palette's text colour (disabled and
// selected modes in those colours). A null icon for an unknown name.
QIcon symbol(const QString& name);

// The bundled drawing alone, in `color`, `size` logical pixels square at device pixel ratio `dpr`.
// Null for an unknown name.
QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal dpr = 1.0);

// Draws the bundled drawing into `rect` in `color`, sharp at the painter's device pixel ratio;
// turned clockwise by `degrees` about the centre and shrunk so that it stays inside the square.
void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color,
                 qreal degrees = 0);

} // namespace keyglide
