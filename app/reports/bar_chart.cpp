#include "bar_chart.h"

#include "ui/colors.h"
#include "ui/figure.h"
#include "ui/format.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace keyglide {

namespace {

constexpr qreal gap = 6;        // between the plot and the marks' texts
constexpr qreal barShare = 0.7; // of a bar's slot that the bar fills
constexpr qreal cornerRadius = 3;
constexpr qreal markSpacing = 8; // at least between two named marks

} // namespace

std::vector<int64_t> valueMarks(int64_t max) {
    if (max <= 0) return {0};
    int64_t step = 1;
    for (int64_t scale = 1;; scale *= 10) {
        const int64_t steps[] = {scale, 2 * scale, 5 * scale};
        const int64_t* found = std::find_if(std::begin(steps), std::end(steps),
                                            [&](int64_t s) { return (max + s - 1) / s <= 4; });
        if (found != std::end(steps)) {
            step = *found;
            break;
        }
        if (scale > INT64_MAX / 100) {
            step = 5 * scale;
            break;
        }
    }
    std::vector<int64_t> marks{0};
    while (marks.back() < max) marks.push_back(marks.back() + step);
    return marks;
}

ChartLayout::ChartLayout(const ChartContent& content, const QSizeF& size, const QFont& font)
    : m_content(content), m_size(size), m_font(font) {
    const int64_t max =
        content.bars.empty()
            ? 0
            : std::max<int64_t>(0, *std::max_element(content.bars.begin(), content.bars.end()));
    m_values = valueMarks(max);
    m_top = std::max<int64_t>(1, m_values.back());
    qreal labelWidth = 0;
    for (const int64_t value : m_values)
        labelWidth = std::max(labelWidth, tabularWidth(font, groupedText(value)));
    const QFontMetricsF metrics(font);
    const qreal top = std::ceil(metrics.height() / 2); // the top value's text reaches above the plot
    const qreal width = std::max<qreal>(0, size.width() - labelWidth - gap);
    // The first named mark is centred under its bar: the plot moves right as far as that text
    // reaches past the bar's slot.
    qreal left = 0;
    if (!content.axisMarks.empty() && !content.bars.empty()) {
        const qreal slotWidth = width / static_cast<qreal>(content.bars.size());
        const qreal first = metrics.horizontalAdvance(content.labels.value(content.axisMarks.front()));
        const qreal centre = (static_cast<qreal>(content.axisMarks.front()) + 0.5) * slotWidth;
        left = std::clamp(first / 2 - centre, 0.0, width / 4);
    }
    m_plot =
        QRectF(left, top, width - left, std::max<qreal>(0, size.height() - top - gap - metrics.height()));
}

QRectF ChartLayout::slot(int64_t index) const {
    const auto count = static_cast<qreal>(std::max<size_t>(1, m_content.bars.size()));
    const qreal width = m_plot.width() / count;
    return QRectF(m_plot.left() + static_cast<qreal>(index) * width, m_plot.top(), width, m_plot.height());
}

QRectF ChartLayout::bar(int64_t index) const {
    const QRectF s = slot(index);
    const qreal width = std::max<qreal>(1, s.width() * barShare);
    const int64_t value = std::max<int64_t>(0, m_content.bars[static_cast<size_t>(index)]);
    const qreal top = y(value);
    return QRectF(s.center().x() - width / 2, top, width, m_plot.bottom() - top);
}

qreal ChartLayout::y(int64_t value) const {
    return m_plot.bottom() - static_cast<qreal>(value) / static_cast<qreal>(m_top) * m_plot.height();
}

std::optional<int64_t> ChartLayout::barAt(const QPointF& point) const {
    if (m_content.bars.empty() || !m_plot.contains(point)) return std::nullopt;
    const auto count = static_cast<int64_t>(m_content.bars.size());
    const auto index =
        static_cast<int64_t>((point.x() - m_plot.left()) / m_plot.width() * static_cast<qreal>(count));
    return std::clamp<int64_t>(index, 0, count - 1);
}

QRectF ChartLayout::markRect(int64_t index) const {
    const QFontMetricsF metrics(m_font);
    const QString text = index < m_content.labels.size() ? m_content.labels[index] : QString();
    const qreal width = metrics.horizontalAdvance(text);
    const qreal left =
        std::clamp(slot(index).center().x() - width / 2, 0.0, std::max(0.0, m_size.width() - width));
    return QRectF(left, m_plot.bottom() + gap, width, metrics.height());
}

std::vector<int64_t> ChartLayout::shownMarks() const {
    std::vector<int64_t> shown;
    qreal end = -markSpacing;
    for (const int64_t index : m_content.axisMarks) {
        if (index < 0 || index >= static_cast<int64_t>(m_content.bars.size())) continue;
        const QRectF rect = markRect(index);
        if (rect.left() < end + markSpacing) continue;
        shown.push_back(index);
        end = rect.right();
    }
    return shown;
}

QColor fadedColor(const QColor& accent, const QColor& background) {
    const auto mix = [](float a, float b) {
        return a * static_cast<float>(fadedOpacity) + b * (1 - static_cast<float>(fadedOpacity));
    };
    return QColor::fromRgbF(mix(accent.redF(), background.redF()), mix(accent.greenF(), background.greenF()),
                            mix(accent.blueF(), background.blueF()));
}

void paintChart(QPainter& painter, const ChartContent& content, const QSizeF& size, const QFont& font,
                const ChartColors& colors, const QRectF& area) {
    const ChartLayout layout(content, size, font);
    const auto shown = [&](const QRectF& rect) { return area.isNull() || area.intersects(rect); };
    const QRectF plot = layout.plot();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);

    const std::vector<int64_t> marks = layout.shownMarks();
    painter.setPen(QPen(colors.grid, 1));
    for (const int64_t value : layout.values()) {
        const qreal y = std::round(layout.y(value)) + 0.5;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    for (const int64_t index : marks) {
        const qreal x = std::round(layout.slot(index).center().x()) + 0.5;
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }

    const QColor faded = fadedColor(colors.accent, colors.background);
    painter.setPen(Qt::NoPen);
    for (int64_t i = 0; i < static_cast<int64_t>(content.bars.size()); ++i) {
        const QRectF bar = layout.bar(i);
        if (bar.height() <= 0 || !shown(bar)) continue;
        const QColor& fill = i == content.focus ? colors.accent : faded;
        const qreal radius = std::min({cornerRadius, bar.width() / 2, bar.height() / 2});
        QPainterPath path;
        path.addRoundedRect(bar, radius, radius);
        painter.fillPath(path, fill);
    }

    painter.setPen(colors.text);
    for (const int64_t value : layout.values()) {
        const QRectF rect(plot.right() + gap, layout.y(value) - 20, size.width(), 40);
        if (shown(rect)) drawTabular(painter, rect, Qt::AlignLeft | Qt::AlignVCenter, groupedText(value));
    }
    for (const int64_t index : marks) {
        const QRectF rect = layout.markRect(index);
        if (shown(rect)) painter.drawText(rect, Qt::AlignCenter, content.labels.value(index));
    }
    painter.restore();
}

// Each bar for assistive technology: its label as the name, its words as the value.
class BarAccessible : public QAccessibleInterface {
public:
    BarAccessible(BarChart* chart, int64_t index) : m_chart(chart), m_index(index) {}

    bool isValid() const override {
        return m_chart && m_index < static_cast<int64_t>(m_chart->m_content.bars.size());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_chart ? m_chart->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_chart); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return m_chart->m_content.labels.value(m_index);
        if (t == QAccessible::Value)
            return groupedText(m_chart->m_content.bars[static_cast<size_t>(m_index)]);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = m_chart->layout().slot(m_index).toAlignedRect();
        return QRect(m_chart->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) return state;
        state.selectable = true;
        state.selected = m_index == m_chart->m_content.focus;
        state.focused = state.selected && m_chart->hasFocus();
        return state;
    }

private:
    QPointer<BarChart> m_chart;
    int64_t m_index;
};

class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(BarChart* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

    int childCount() const override { return static_cast<int>(chart()->m_content.bars.size()); }
    QAccessibleInterface* child(int index) const override {
        BarChart* c = chart();
        if (index < 0 || index >= childCount()) return nullptr;
        if (c->m_barIds.size() < c->m_content.bars.size()) c->m_barIds.resize(c->m_content.bars.size(), 0);
        unsigned& id = c->m_barIds[static_cast<size_t>(index)];
        if (id == 0) id = QAccessible::registerAccessibleInterface(new BarAccessible(c, index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < static_cast<int>(chart()->m_barIds.size()); ++i)
            if (chart()->m_barIds[static_cast<size_t>(i)] != 0 &&
                QAccessible::accessibleInterface(chart()->m_barIds[static_cast<size_t>(i)]) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const auto index = chart()->layout().barAt(chart()->mapFromGlobal(QPoint(x, y)));
        return index ? child(static_cast<int>(*index)) : nullptr;
    }

private:
    BarChart* chart() const { return static_cast<BarChart*>(widget()); }
};

namespace {

QAccessibleInterface* chartInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(BarChart::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new ChartAccessible(static_cast<BarChart*>(object));
    return nullptr;
}

} // namespace

BarChart::BarChart(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(chartInterface);
        return true;
    }();
    (void)installed;
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

BarChart::~BarChart() {
    forgetBars();
}

void BarChart::setContent(ChartContent content) {
    if (content.bars.size() != m_content.bars.size()) forgetBars();
    const bool sameMarks = content.bars.size() == m_content.bars.size() &&
                           content.labels == m_content.labels && content.axisMarks == m_content.axisMarks &&
                           content.focus == m_content.focus;
    if (sameMarks && content.bars == m_content.bars) return;
    if (!sameMarks) {
        m_content = std::move(content);
        update();
        return;
    }
    // While typing, the bar of the hour grows a little every second.
    const ChartLayout before = layout();
    m_content = std::move(content);
    const ChartLayout after = layout();
    if (before.values() != after.values() || before.plot() != after.plot()) {
        update();
        return;
    }
    for (int64_t i = 0; i < static_cast<int64_t>(m_content.bars.size()); ++i)
        if (before.bar(i) != after.bar(i)) update(after.slot(i).toAlignedRect().adjusted(-1, -1, 1, 1));
}

void BarChart::setFocusBar(int64_t focus) {
    if (focus == m_content.focus) return;
    // Only the two bars change: their slots are painted again, not the whole chart.
    const ChartLayout before = layout();
    update(before.slot(m_content.focus).toAlignedRect().adjusted(-1, -1, 1, 1));
    update(before.slot(focus).toAlignedRect().adjusted(-1, -1, 1, 1));
    m_content.focus = focus;
    if (hasFocus() && focus >= 0 && focus < static_cast<int64_t>(m_content.bars.size())) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(static_cast<int>(focus));
        QAccessible::updateAccessibility(&event);
    }
}

ChartLayout BarChart::layout() const {
    return ChartLayout(m_content, size(), font());
}

QSize BarChart::sizeHint() const {
    return QSize(480, 175);
}

QSize BarChart::minimumSizeHint() const {
    return QSize(120, 175);
}

void BarChart::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QColor grid = palette().color(QPalette::WindowText);
    grid.setAlphaF(0.14f);
    paintChart(
        painter, m_content, size(), font(),
        ChartColors{accent(palette()), palette().color(backgroundRole()), secondaryText(palette()), grid},
        event->rect() == rect() ? QRectF() : QRectF(event->rect()));
}

void BarChart::mouseMoveEvent(QMouseEvent* event) {
    point(layout().barAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void BarChart::leaveEvent(QEvent* event) {
    point(std::nullopt);
    QWidget::leaveEvent(event);
}

void BarChart::keyPressEvent(QKeyEvent* event) {
    const auto count = static_cast<int64_t>(m_content.bars.size());
    int64_t target = m_content.focus;
    switch (event->key()) {
    case Qt::Key_Left:
        target -= 1;
        break;
    case Qt::Key_Right:
        target += 1;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (count == 0) return;
    target = std::clamp<int64_t>(target, 0, count - 1);
    m_pointed = target;
    emit selected(target);
}

void BarChart::point(std::optional<int64_t> index) {
    if (index == m_pointed) return;
    m_pointed = index;
    emit selected(index);
}

void BarChart::forgetBars() {
    for (const unsigned id : m_barIds)
        if (id != 0) QAccessible::deleteAccessibleInterface(id);
    m_barIds.clear();
}

} // namespace keyglide
