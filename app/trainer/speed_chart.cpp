#include "speed_chart.h"

#include "ui/colors.h"
#include "ui/figure.h"
#include "ui/format.h"
#include "ui/texts.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace keyglide {

namespace {

constexpr int chartHeight = 130;

QString number(int64_t value) {
    return QString::number(value);
}

} // namespace

SpeedAxis speedAxis(int64_t highest) {
    highest = std::max<int64_t>(highest, 1);
    for (int64_t step : {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000, 2000, 5000, 10000}) {
        const int64_t top = (highest + step - 1) / step * step;
        if (top / step <= 4) return {top, step};
    }
    const int64_t step = (highest + 3) / 4;
    return {step * 4, step};
}

SpeedChart::SpeedChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("speedChart"));
    setFixedHeight(chartHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_xTitle = localized(QStringLiteral("time"));
}

void SpeedChart::setSamples(const std::vector<int64_t>& samples) {
    if (samples == m_samples) return;
    m_samples = samples;
    QStringList values;
    for (int64_t sample : m_samples) values << number(sample);
    setAccessibleName(QStringLiteral("WPM"));
    setAccessibleDescription(values.join(QStringLiteral(", ")));
    update();
}

QSize SpeedChart::sizeHint() const {
    return {400, chartHeight};
}

void SpeedChart::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) m_xTitle = localized(QStringLiteral("time"));
    QWidget::changeEvent(event);
}

void SpeedChart::paintEvent(QPaintEvent*) {
    if (m_samples.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    const QFontMetricsF metrics(small);
    const QColor secondary = secondaryText(palette());
    QColor grid = palette().color(QPalette::WindowText);
    grid.setAlphaF(0.12);

    const SpeedAxis axis = speedAxis(*std::max_element(m_samples.begin(), m_samples.end()));
    // The speed axis at the right with its title above it, as the platform's charts place them;
    // the sample numbers and their title below the plot.
    const qreal text = metrics.height();
    const qreal labelWidth =
        std::max(tabularWidth(small, number(axis.top)), metrics.horizontalAdvance(QStringLiteral("WPM")));
    const QRectF plot(1, text + text / 2 + 2, width() - labelWidth - 10, height() - 3 * text - text / 2 - 8);
    if (plot.width() <= 10 || plot.height() <= 10) return;

    painter.setPen(secondary);
    painter.drawText(QRectF(plot.right() + 6, 0, labelWidth, text), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("WPM"));
    for (int64_t value = 0; value <= axis.top; value += axis.step) {
        const qreal y = plot.bottom() - plot.height() * double(value) / double(axis.top);
        painter.setPen(QPen(grid, 1));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(secondary);
        drawTabular(painter, QRectF(plot.right() + 6, y - text / 2, labelWidth, text),
                    Qt::AlignLeft | Qt::AlignVCenter, number(value));
    }

    const size_t count = m_samples.size();
    const auto xOf = [&](size_t i) {
        return count == 1 ? plot.center().x() : plot.left() + plot.width() * double(i) / double(count - 1);
    };
    const auto yOf = [&](int64_t value) {
        return plot.bottom() - plot.height() * double(std::max<int64_t>(value, 0)) / double(axis.top);
    };
    // Sample numbers under the first and a few after it, kept inside the plot's width.
    const size_t every = std::max<size_t>(1, (count + 5) / 6);
    painter.setPen(secondary);
    for (size_t i = 0; i < count; i += every) {
        const QString label = number(int64_t(i + 1));
        const qreal w = tabularWidth(small, label);
        const qreal left = std::clamp(xOf(i) - w / 2, plot.left(), plot.right() - w);
        drawTabular(painter, QRectF(left, plot.bottom() + 4, w, text), Qt::AlignCenter, label);
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 4 + text + 2, plot.width(), text),
                     Qt::AlignHCenter | Qt::AlignVCenter, m_xTitle);

    QPainterPath line;
    line.moveTo(xOf(0), yOf(m_samples[0]));
    for (size_t i = 1; i < count; ++i) line.lineTo(xOf(i), yOf(m_samples[i]));
    painter.setPen(QPen(accent(palette()), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (count == 1) {
        painter.setBrush(accent(palette()));
        painter.drawEllipse(QPointF(xOf(0), yOf(m_samples[0])), 3, 3);
    } else {
        painter.drawPath(line);
    }
}

} // namespace keyglide
