#include "score_card.h"

#include "png_encoder.h"
#include "ui/links.h"
#include "ui/symbols.h"
#include "ui/texts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace keyglide {

namespace {

// The card's own fonts, so that it looks the same on every desktop: Debian's default sans, the
// CJK face of the interface language for the scripts it lacks, and a rounded face with a true bold
// for the big figures.
const QString sansFamily = QStringLiteral("DejaVu Sans");
const QString roundedFamily = QStringLiteral("Quicksand");
const char* const roundedFile = "/usr/share/fonts/truetype/quicksand/Quicksand-Bold.ttf";

QString cjkFamily() {
    return currentLanguage() == QLatin1String("zh") ? QStringLiteral("Noto Sans CJK SC")
                                                    : QStringLiteral("Noto Sans CJK JP");
}

// The rounded face where the font configuration does not list it but the package's file is there.
void loadRoundedFont() {
    static const bool loaded = [] {
        if (QFontDatabase::families().contains(roundedFamily)) return true;
        return QFontDatabase::addApplicationFont(QString::fromLatin1(roundedFile)) >= 0;
    }();
    (void)loaded;
}

constexpr qreal sideMargin = 38;
constexpr qreal brandImageSide = 24; // the feather beside the 21-point brand name
constexpr qreal brandImageGap = 6;
constexpr qreal headerGap = 8; // least room between the brand and the title
constexpr qreal metricSpacing = 16;
constexpr qreal metricLineGap = 4;
constexpr qreal noteGap = 5;
constexpr qreal hostGap = 16;
constexpr qreal barRadius = 4;

qreal verticalMargin(bool tall) {
    return tall ? 132 : 32;
}

qreal chartHeight(bool tall) {
    return tall ? 165 : 78;
}

QColor white(qreal opacity = 1.0) {
    QColor color(Qt::white);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

void drawLine(QPainter& painter, const FittedLine& line, QPointF topLeft, const QColor& color) {
    if (line.text.isEmpty()) return;
    painter.save();
    painter.setFont(line.font);
    painter.setPen(color);
    painter.translate(topLeft.x(), topLeft.y() + line.ascent);
    painter.scale(line.factor, line.factor);
    painter.drawText(QPointF(0, 0), line.text);
    painter.restore();
}

// A text that may take two lines, the second cut with an ellipsis if it still does not fit.
struct Wrapped {
    QStringList lines;
    QFont font;
    qreal lineHeight = 0;
    qreal ascent = 0;
    qreal height() const { return lineHeight * static_cast<qreal>(lines.size()); }
};

Wrapped wrap(const QString& text, const QFont& font, qreal width, int maxLines) {
    Wrapped result;
    result.font = font;
    const QFontMetricsF metrics(font);
    result.lineHeight = metrics.height();
    result.ascent = metrics.ascent();
    if (text.isEmpty()) return result;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (result.lines.size() == maxLines - 1) {
            result.lines << metrics.elidedText(text.mid(line.textStart()).trimmed(), Qt::ElideRight, width);
            break;
        }
        result.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return result;
}

} // namespace

QColor cardMint() {
    return QColor::fromRgbF(0.43f, 0.91f, 0.81f);
}

QSizeF cardSize(bool tall) {
    return tall ? QSizeF(540, 960) : QSizeF(540, 540);
}

QList<CardBar> chartBars(const QList<int64_t>& values, const QRectF& area) {
    QList<CardBar> bars;
    if (values.isEmpty()) return bars;
    const auto count = static_cast<qreal>(values.size());
    const int64_t largest = *std::max_element(values.begin(), values.end());
    const int64_t scale = largest > 0 ? largest : 1;
    qreal gap = values.size() < 41 ? 4 : 1;
    // So many bars that 1-point gaps would leave them thinner than half a point (a trainer test
    // keeps up to an hour of samples): they share the row without gaps.
    if ((area.width() - gap * (count - 1)) / count < 0.5) gap = 0;
    qreal width = std::max<qreal>(0, (area.width() - gap * (count - 1)) / count);
    if (values.size() < 4) width = std::min<qreal>(width, 36);
    bars.reserve(values.size());
    qreal x = area.left();
    for (int64_t value : values) {
        const qreal share = static_cast<qreal>(value) / static_cast<qreal>(scale);
        const qreal height = std::clamp(area.height() * share, qreal(2), std::max(area.height(), qreal(2)));
        bars.append({QRectF(x, area.bottom() - height, width, height), value == scale});
        x += width + gap;
    }
    return bars;
}

FittedLine fitLine(const QString& text, const QFont& font, qreal width, qreal minimumFactor) {
    // One line: breaks in the text become blanks.
    QString flat = text;
    for (QChar& c : flat)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    const QFontMetricsF metrics(font);
    const qreal full = metrics.horizontalAdvance(flat);
    FittedLine line{flat, font, 1.0, full, metrics.ascent(), metrics.height()};
    if (full <= width) return line;
    const qreal needed = width > 0 ? width / full : 0;
    line.factor = std::max(minimumFactor, needed);
    if (needed < minimumFactor) line.text = metrics.elidedText(flat, Qt::ElideRight, width / line.factor);
    line.width = metrics.horizontalAdvance(line.text) * line.factor;
    line.ascent *= line.factor;
    line.height *= line.factor;
    return line;
}

QFont cardFont(int pixels, QFont::Weight weight, bool rounded) {
    QFont font;
    if (rounded) {
        loadRoundedFont();
        font.setFamilies({roundedFamily, sansFamily, cjkFamily()});
    } else {
        font.setFamilies({sansFamily, cjkFamily()});
    }
    font.setPixelSize(pixels);
    font.setWeight(weight);
    // Outlines at their design widths, so that a line measures the same at every scale the card
    // is painted at (the preview, the PNG).
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

namespace {

// Where everything goes: measured first, because the three flexible spaces share what the items
// leave of the column's height.
struct Layout {
    QRectF column;
    qreal headerHeight = 0;
    FittedLine brand, title, label, headline, host;
    qreal cellWidth = 0, valueHeight = 0, nameHeight = 0;
    QList<std::pair<FittedLine, FittedLine>> metrics;
    qreal metricsHeight = 0;
    std::optional<FittedLine> comparison;
    Wrapped note;
    qreal flexible = 0;
    QRectF chart;
};

Layout measure(const Snapshot& result, bool tall) {
    Layout l;
    const QSizeF card = cardSize(tall);
    const qreal vertical = verticalMargin(tall);
    l.column = QRectF(sideMargin, vertical, card.width() - 2 * sideMargin, card.height() - 2 * vertical);
    const qreal width = l.column.width();

    l.brand = fitLine(QStringLiteral("Keyglide"), cardFont(21, QFont::Bold), width);
    const qreal brandWidth = brandImageSide + brandImageGap + l.brand.width;
    l.title = fitLine(result.title, cardFont(15, QFont::Medium), width - brandWidth - headerGap, 0.55);
    l.headerHeight = std::max({brandImageSide, l.brand.height, l.title.height});

    l.label = fitLine(result.label, cardFont(21, QFont::Medium), width);
    l.headline = fitLine(result.headline, cardFont(86, QFont::Bold, true), width, 0.48);

    const auto cells = static_cast<qreal>(result.metrics.size());
    l.cellWidth = cells > 0 ? (width - metricSpacing * (cells - 1)) / cells : 0;
    for (const auto& [value, name] : result.metrics) {
        l.metrics.append({fitLine(value, cardFont(26, QFont::Bold, true), l.cellWidth, 0.55),
                          fitLine(name, cardFont(15, QFont::Normal), l.cellWidth, 0.55)});
        l.valueHeight = std::max(l.valueHeight, l.metrics.last().first.height);
        l.nameHeight = std::max(l.nameHeight, l.metrics.last().second.height);
    }
    l.metricsHeight = l.metrics.isEmpty() ? 0 : l.valueHeight + metricLineGap + l.nameHeight;

    qreal comparisonHeight = 0;
    if (result.speed) {
        l.comparison = fitLine(result.comparison(), cardFont(16, QFont::DemiBold), width, 0.65);
        l.note = wrap(localized(result.trainer ? QStringLiteral("practiceNote") : QStringLiteral("workNote")),
                      cardFont(14, QFont::Normal), width, 2);
        comparisonHeight = l.comparison->height + noteGap + l.note.height();
    }
    l.host = fitLine(siteHost(), cardFont(15, QFont::Bold), width);

    const qreal fixed = l.headerHeight + l.label.height + l.headline.height + l.metricsHeight +
                        chartHeight(tall) + comparisonHeight + hostGap + l.host.height;
    l.flexible = std::max<qreal>(0, (l.column.height() - fixed) / 3);
    const qreal chartTop = l.column.top() + l.headerHeight + l.flexible + l.label.height + l.headline.height +
                           l.metricsHeight + l.flexible;
    l.chart = QRectF(l.column.left(), chartTop, width, chartHeight(tall));
    return l;
}

} // namespace

ScoreCard::ScoreCard(Snapshot result, bool tall, QColor mint)
    : m_result(std::move(result)), m_tall(tall), m_mint(mint) {}

QRectF ScoreCard::chartArea() const {
    return measure(m_result, m_tall).chart;
}

void ScoreCard::paint(QPainter& painter) const {
    const QSizeF card = size();
    const Layout l = measure(m_result, m_tall);

    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    QLinearGradient gradient(QPointF(0, 0), QPointF(card.width(), card.height()));
    gradient.setColorAt(0, QColor::fromRgbF(0.06f, 0.1f, 0.14f));
    gradient.setColorAt(1, QColor::fromRgbF(0.02f, 0.22f, 0.24f));
    painter.fillRect(QRectF(QPointF(0, 0), card), gradient);

    const qreal left = l.column.left();
    qreal y = l.column.top();
    paintSymbol(painter, QStringLiteral("feather"),
                QRectF(left, y + (l.headerHeight - brandImageSide) / 2, brandImageSide, brandImageSide),
                white());
    drawLine(painter, l.brand,
             QPointF(left + brandImageSide + brandImageGap, y + (l.headerHeight - l.brand.height) / 2),
             white());
    drawLine(painter, l.title,
             QPointF(l.column.right() - l.title.width, y + (l.headerHeight - l.title.height) / 2), white());
    y += l.headerHeight + l.flexible;

    drawLine(painter, l.label, QPointF(left, y), white());
    y += l.label.height;
    drawLine(painter, l.headline, QPointF(left, y), m_mint);
    y += l.headline.height;
    for (qsizetype i = 0; i < l.metrics.size(); ++i) {
        const qreal x = left + static_cast<qreal>(i) * (l.cellWidth + metricSpacing);
        drawLine(painter, l.metrics[i].first, QPointF(x, y), white());
        drawLine(painter, l.metrics[i].second, QPointF(x, y + l.valueHeight + metricLineGap), white(0.8));
    }

    painter.setPen(Qt::NoPen);
    for (const CardBar& bar : chartBars(m_result.bars, l.chart)) {
        QColor fill = m_mint;
        fill.setAlphaF(bar.full ? 1.0f : 0.52f);
        painter.setBrush(fill);
        painter.drawRoundedRect(bar.rect, barRadius, barRadius);
    }
    y = l.chart.bottom() + l.flexible;

    if (l.comparison) {
        drawLine(painter, *l.comparison, QPointF(left, y), white());
        y += l.comparison->height + noteGap;
        painter.setFont(l.note.font);
        painter.setPen(white(0.75));
        for (const QString& line : l.note.lines) {
            painter.drawText(QPointF(left, y + l.note.ascent), line);
            y += l.note.lineHeight;
        }
    }
    y += hostGap;
    drawLine(painter, l.host, QPointF(left, y), m_mint);
    painter.restore();
}

QImage renderImage(const Snapshot& result, bool tall) {
    const QSizeF points = cardSize(tall);
    QImage image((points * 2).toSize(), QImage::Format_RGB32);
    if (image.isNull()) return {};
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    if (!painter.isActive()) return {};
    ScoreCard(result, tall).paint(painter);
    painter.end();
    return image;
}

std::optional<QByteArray> renderPNG(const Snapshot& result, bool tall) {
    const QImage image = renderImage(result, tall);
    if (image.isNull()) return std::nullopt;
    // Written with filters and a deflate strategy chosen for the card's flat areas; no physical
    // size either, since an image for social networks has none to tell.
    return encodePNG(image, cardCompression());
}

} // namespace keyglide
