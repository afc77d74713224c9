#pragma once

// The report's bar chart: one bar per value with rounded corners in the accent colour, the focus
// bar opaque and the others faded, named marks along the x axis, value marks with grid lines
// along the y axis. The pointer over the plot selects the bar under it; left and right move the
// selection from the keyboard.

#include <QColor>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace keyglide {

// The y axis's marks for bars up to `max`: 0 and steps of 1, 2 or 5 times a power of ten, four
// or fewer, the last at or above `max`. {0} alone for no positive value.
std::vector<int64_t> valueMarks(int64_t max);

// Opacity of a bar that is not the focus bar.
constexpr double fadedOpacity = 0.62;

// The accent at that opacity over the background, as one opaque colour. The raster engine fills
// a translucent rectangle several times slower than an opaque one (bench/reports), and the chart
// stands on the plain window background anyway.
QColor fadedColor(const QColor& accent, const QColor& background);

struct ChartColors {
    QColor accent;
    QColor background; // behind the chart, opaque
    QColor text;       // of the marks
    QColor grid;
};

// What the chart shows, as plain values.
struct ChartContent {
    std::vector<int64_t> bars;
    QStringList labels;             // one per bar: the accessible name, and the text of a named mark
    std::vector<int64_t> axisMarks; // the bars the x axis names
    int64_t focus = 0;
};

// Where everything goes in a chart of `size` for `content`, with the marks' texts in `font`.
// Reference-free: it keeps its own copy of the (small) content.
class ChartLayout {
public:
    ChartLayout(const ChartContent& content, const QSizeF& size, const QFont& font);

    const QRectF& plot() const { return m_plot; }
    const std::vector<int64_t>& values() const { return m_values; }
    // The bar's slot (its share of the width) and the bar itself.
    QRectF slot(int64_t index) const;
    QRectF bar(int64_t index) const;
    // The y of a value.
    qreal y(int64_t value) const;
    // The bar whose slot holds `point`, or none off the plot.
    std::optional<int64_t> barAt(const QPointF& point) const;
    // The named marks drawn: each one that does not run into the one before it.
    std::vector<int64_t> shownMarks() const;
    // The rectangle of a named mark's text.
    QRectF markRect(int64_t index) const;

private:
    ChartContent m_content;
    QSizeF m_size;
    QFont m_font;
    std::vector<int64_t> m_values;
    qreal m_top = 1;
    QRectF m_plot;
};

// Paints `content` into `size` from the painter's origin: the grid, the bars, the marks. With an
// `area`, the bars and texts that lie outside it are left out (a repaint of part of the chart).
void paintChart(QPainter& painter, const ChartContent& content, const QSizeF& size, const QFont& font,
                const ChartColors& colors, const QRectF& area = QRectF());

class BarChart : public QWidget {
    Q_OBJECT
public:
    explicit BarChart(QWidget* parent = nullptr);
    ~BarChart() override;

    // Paints again only what looks different: the slots of the bars that grew or shrank while the
    // scale and the marks stay, the whole chart otherwise, nothing when it all looks the same.
    void setContent(ChartContent content);
    const ChartContent& content() const { return m_content; }
    // Only the focus bar changes.
    void setFocusBar(int64_t focus);
    ChartLayout layout() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The bar under the pointer, or none when it left the plot; a bar from the arrow keys.
    void selected(std::optional<int64_t> index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void point(std::optional<int64_t> index);
    void forgetBars();

    ChartContent m_content;
    std::optional<int64_t> m_pointed;
    friend class ChartAccessible;
    friend class BarAccessible;
    std::vector<unsigned> m_barIds; // accessible interfaces of the bars, made when asked for
};

} // namespace keyglide
