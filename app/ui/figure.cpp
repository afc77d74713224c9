#include "figure.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace keyglide {

namespace {

qreal digitCell(const QFontMetricsF& metrics) {
    qreal cell = 0;
    for (QChar digit = u'0'; digit <= u'9'; digit = QChar(digit.unicode() + 1))
        cell = std::max(cell, metrics.horizontalAdvance(digit));
    return cell;
}

// Walks the text as runs: each digit alone, everything between digits as one run.
template <class F> void eachRun(const QString& text, F&& f) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isDigit()) continue;
        if (i > start) f(text.mid(start, i - start), false);
        f(text.mid(i, 1), true);
        start = i + 1;
    }
    if (start < text.size()) f(text.mid(start), false);
}

qreal width(const QFontMetricsF& metrics, qreal cell, const QString& text) {
    qreal total = 0;
    eachRun(text,
            [&](const QString& run, bool digit) { total += digit ? cell : metrics.horizontalAdvance(run); });
    return total;
}

} // namespace

qreal tabularWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    return width(metrics, digitCell(metrics), text);
}

void drawTabular(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) {
    const QFontMetricsF metrics(painter.font());
    const qreal cell = digitCell(metrics);
    const qreal total = width(metrics, cell, text);
    qreal x = rect.left();
    if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - total / 2;
    else if (alignment & Qt::AlignRight)
        x = rect.right() - total;
    qreal baseline = rect.top() + metrics.ascent();
    if (alignment & Qt::AlignVCenter)
        baseline = rect.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    else if (alignment & Qt::AlignBottom)
        baseline = rect.bottom() - metrics.descent();
    eachRun(text, [&](const QString& run, bool digit) {
        if (digit) {
            painter.drawText(QPointF(x + (cell - metrics.horizontalAdvance(run)) / 2, baseline), run);
            x += cell;
        } else {
            painter.drawText(QPointF(x, baseline), run);
            x += metrics.horizontalAdvance(run);
        }
    });
}

FigureLabel::FigureLabel(QWidget* parent) : QLabel(parent) {}

QSize FigureLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    return QSize(static_cast<int>(std::ceil(tabularWidth(font(), text()))) + margins.left() + margins.right(),
                 static_cast<int>(std::ceil(metrics.height())) + margins.top() + margins.bottom());
}

QSize FigureLabel::minimumSizeHint() const {
    return sizeHint();
}

void FigureLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    drawTabular(painter, contentsRect(), alignment(), text());
}

} // namespace keyglide
