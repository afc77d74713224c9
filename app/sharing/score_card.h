#pragma once

// The share card: one snapshot painted as a dark gradient picture for social networks, square
// (540 × 540 points) or portrait (540 × 960), and its PNG at two pixels per point.

#include "ui/snapshot.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

namespace keyglide {

// The card's highlight colour (headline, bars, host name): sRGB 0.43, 0.91, 0.81, opaque.
QColor cardMint();

// The card's size in points: 540 × 540, or 540 × 960 when tall.
QSizeF cardSize(bool tall);

// One bar of the chart: where it stands, and whether it reaches the scale (drawn at full
// opacity; every other bar at 52 %).
struct CardBar {
    QRectF rect;
    bool full = false;
};

// The bars of `values` standing on the bottom of `area`, from its left edge: each as tall as its
// share of the largest value (the scale; 1 when there is no value above 0), at least 2 points,
// an equal share of the width with 4-point gaps (1 point from 41 bars on), and at most 36 points
// wide when there are fewer than four.
QList<CardBar> chartBars(const QList<int64_t>& values, const QRectF& area);

// A line of text made to fit a width: its font at full size if it fits, else shrunk as far as
// `minimumFactor` of that size, and only then cut with an ellipsis.
struct FittedLine {
    QString text; // as drawn: whole, or cut with "…"
    QFont font;   // the full-size font
    qreal factor; // the size it is drawn at, as a share of the full size
    qreal width;  // its drawn width, in points
    qreal ascent; // drawn ascent
    qreal height; // drawn line height
};
FittedLine fitLine(const QString& text, const QFont& font, qreal width, qreal minimumFactor = 1.0);

// The fonts of the card, `pixels` points high: the system sans, or its rounded stand-in. They
// are the same families whatever the desktop's font settings or locale.
QFont cardFont(int pixels, QFont::Weight weight, bool rounded = false);

class ScoreCard {
public:
    ScoreCard(Snapshot result, bool tall, QColor mint = cardMint());

    const Snapshot& result() const { return m_result; }
    bool tall() const { return m_tall; }
    QColor mint() const { return m_mint; }
    QSizeF size() const { return cardSize(m_tall); }
    // Where the bar chart stands on the card, in points.
    QRectF chartArea() const;

    // Paints the whole card with its top-left corner at the painter's origin, one unit a point;
    // the painter's transform and device decide the scale. Nothing is read from the palette.
    void paint(QPainter& painter) const;

private:
    Snapshot m_result;
    bool m_tall;
    QColor m_mint;
};

// The card as a bitmap at two pixels per point (1080 × 1080 or 1080 × 1920, device pixel ratio
// 2); null when the bitmap cannot be made.
QImage renderImage(const Snapshot& result, bool tall);

// That bitmap as PNG bytes, without extra metadata; nothing when rendering or encoding fails.
std::optional<QByteArray> renderPNG(const Snapshot& result, bool tall);

} // namespace keyglide
