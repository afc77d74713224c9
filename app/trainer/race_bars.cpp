#include "race_bars.h"

#include "ui/colors.h"
#include "ui/format.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace keyglide {

namespace {

constexpr int barHeight = 8;
constexpr int barGap = 6;

void paintBar(QPainter& painter, const QRectF& track, double fraction, const QColor& color,
              const QColor& empty) {
    const qreal radius = track.height() / 2;
    painter.setBrush(empty);
    painter.drawRoundedRect(track, radius, radius);
    const qreal filled = track.width() * std::clamp(fraction, 0.0, 1.0);
    if (filled <= 0) return;
    painter.setBrush(color);
    painter.drawRoundedRect(
        QRectF(track.left(), track.top(), std::max(filled, track.height()), track.height()), radius, radius);
}

} // namespace

QColor bestRunColor(const QPalette& palette) {
    return isDark(palette) ? QColor(0xff, 0x9f, 0x0a) : QColor(0xf0, 0x8a, 0x00);
}

RaceBars::RaceBars(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("raceBars"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(2 * barHeight + barGap);
}

void RaceBars::setValues(double user, double best) {
    if (user == m_user && best == m_best) return;
    m_user = user;
    m_best = best;
    update();
}

QSize RaceBars::sizeHint() const {
    return {300, 2 * barHeight + barGap};
}

void RaceBars::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor empty = palette().color(QPalette::WindowText);
    empty.setAlphaF(0.1);
    paintBar(painter, QRectF(0, 0, width(), barHeight), m_user, accent(palette()), empty);
    paintBar(painter, QRectF(0, barHeight + barGap, width(), barHeight), m_best, bestRunColor(palette()),
             empty);
}

} // namespace keyglide
