#pragma once

// Figures with digits of equal width: each digit sits in a cell as wide as the widest digit of
// the font, so a figure that changes every second does not shift its neighbours or itself.

#include <QFont>
#include <QLabel>
#include <QRectF>
#include <QString>

class QPainter;

namespace keyglide {

// The width of `text` in `font` with tabular digits.
qreal tabularWidth(const QFont& font, const QString& text);

// Draws `text` in the painter's font and pen with tabular digits, aligned in `rect` by `alignment`
// (horizontal and vertical flags); it is not clipped or elided.
void drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text);

// A one-line label that draws its text with tabular digits.
class FigureLabel : public QLabel {
    Q_OBJECT
public:
    explicit FigureLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace keyglide
