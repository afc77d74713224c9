#include "menu_label.h"

#include "monitor/monitor.h"
#include "ui/colors.h"
#include "ui/figure.h"
#include "ui/format.h"
#include "ui/symbols.h"
#include "ui/texts.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace keyglide {

namespace {

// One decimal, cut off rather than rounded, so 9,999 never reads as 10.0k.
QString scaled(int64_t count, int64_t unit, const char* suffix) {
    const int64_t tenths = count / (unit / 10);
    const QString number = tenths % 10 == 0 ? QLocale().toString(static_cast<qlonglong>(tenths / 10))
                                            : QLocale().toString(static_cast<double>(tenths) / 10.0, 'f', 1);
    return number + QLatin1String(suffix);
}

// The figure's font: the interface font, heavier, at `pixels`.
QFont figureFont(qreal pixels) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(QFont::DemiBold);
    return font;
}

// How tall the digits are in `font`. A glyph's outline is dear to measure and the tray asks at
// every change of its figure, so each font's answer is kept.
qreal digitHeight(const QFont& font) {
    thread_local QHash<QString, qreal> heights;
    const QString key = font.key();
    if (const auto known = heights.constFind(key); known != heights.cend()) return *known;
    const qreal height = QFontMetricsF(font).tightBoundingRect(QStringLiteral("0")).height();
    if (heights.size() >= 1024) heights.clear(); // a change of the interface font leaves old ones
    heights.insert(key, height);
    return height;
}

// Draws `figure` as large as fits into `box`: first by its height, then narrowed down to three
// quarters of its width, and only then smaller.
void paintFigure(QPainter& painter, const QRectF& box, const QString& figure, const QColor& color) {
    const qreal minimumSqueeze = 0.75;
    // How tall the digits are for each pixel of font size.
    const qreal digitShare = digitHeight(figureFont(100)) / 100.0;
    qreal pixels = box.height() * 0.94 / std::max(0.4, digitShare);
    qreal squeeze = 1.0;
    qreal width = tabularWidth(figureFont(pixels), figure);
    if (width > box.width()) {
        squeeze = box.width() / width;
        if (squeeze < minimumSqueeze) {
            pixels *= squeeze / minimumSqueeze;
            squeeze = minimumSqueeze;
        }
    }
    const QFont font = figureFont(pixels);
    const qreal digits = digitHeight(font);
    width = tabularWidth(font, figure);
    const qreal baseline = box.top() + (box.height() + digits) / 2;

    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.translate(box.center().x(), 0);
    painter.scale(squeeze, 1.0);
    const QFontMetricsF metrics(font);
    drawTabular(painter, QRectF(-width / 2, baseline - metrics.ascent(), width, metrics.height()),
                Qt::AlignLeft | Qt::AlignTop, figure);
    painter.restore();
}

// The feather laid flat in a square layer `side` pixels wide, in `color`, and the band of rows it
// covers (the vane lies mostly on one side of the shaft); an empty band when there is none.
struct FlatFeather {
    QImage layer;
    QRect band;
};

FlatFeather flatFeather(int side, const QColor& color) {
    QSvgRenderer renderer(QStringLiteral(":/feather.svg"));
    if (!renderer.isValid() || side <= 0) return {};
    // In the drawing the shaft runs from (7, 61) to (58, 4) of its 64 × 64 box.
    QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    const QPointF from(7, 61), to(58, 4);
    const QPointF along = to - from;
    const qreal scale = side / std::hypot(along.x(), along.y());
    QPainter flat(&layer);
    flat.setRenderHint(QPainter::Antialiasing);
    flat.translate(side / 2.0, side / 2.0);
    flat.scale(scale, scale);
    flat.rotate(-qRadiansToDegrees(std::atan2(along.y(), along.x())));
    flat.translate(-(from + to) / 2);
    renderer.render(&flat, QRectF(0, 0, 64, 64));
    flat.setCompositionMode(QPainter::CompositionMode_SourceIn);
    flat.resetTransform();
    flat.fillRect(layer.rect(), color);
    flat.end();

    int top = side, bottom = -1;
    for (int y = 0; y < side; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < side; ++x)
            if (qAlpha(line[x]) > 0) {
                top = std::min(top, y);
                bottom = y;
                break;
            }
    }
    if (bottom < top) return {};
    return {std::move(layer), QRect(0, top, side, bottom - top + 1)};
}

// The same, drawn once for each width and colour: the tray draws it at every change of its figure.
const FlatFeather& keptFeather(int side, const QColor& color) {
    thread_local QHash<QPair<int, QRgb>, FlatFeather> kept;
    const QPair<int, QRgb> key(side, color.rgba());
    if (const auto known = kept.constFind(key); known != kept.cend()) return *known;
    if (kept.size() >= 32) kept.clear();
    return *kept.insert(key, flatFeather(side, color));
}

// The feather lying along `strip`, its quill to the left, as long as the strip allows.
void paintFeatherStroke(QPainter& painter, const QRectF& strip, const QColor& color) {
    if (strip.isEmpty()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const FlatFeather& feather = keptFeather(static_cast<int>(std::ceil(strip.width() * dpr)), color);
    if (feather.band.isEmpty()) return;
    // The rows it covers, fitted into the strip.
    const QRectF band(feather.band);
    const qreal fit = std::min(1.0, strip.height() * dpr / band.height());
    const QSizeF size(band.width() * fit / dpr, band.height() * fit / dpr);
    const QRectF target(strip.center().x() - size.width() / 2, strip.center().y() - size.height() / 2,
                        size.width(), size.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, feather.layer, band);
    painter.restore();
}

} // namespace

MenuLabel menuLabel(const QString& status, std::optional<int64_t> live, const glide::Stats& today,
                    int64_t menu) {
    MenuLabel label;
    if (status != QLatin1String("tracking") && status != QLatin1String("idle")) {
        label.symbol = statusIcon(status);
        return label;
    }
    label.feather = true;
    if (menu == 0) {
        label.text = speedText(live) + QStringLiteral(" WPM");
        label.figure = live ? compactCount(*live) : speedText(live);
    } else if (menu != 2) {
        label.text = groupedText(today.words);
        label.counted = wordsCounted(today.words);
        label.figure = compactCount(today.words);
    }
    return label;
}

MenuLabel menuLabel(Monitor& m, int64_t menu) {
    // Only the words need today's rows.
    const bool words = menu != 0 && menu != 2;
    return menuLabel(m.status(), m.live(), words ? m.today() : glide::Stats(), menu);
}

QString menuToolTip(const QString& status, const MenuLabel& label) {
    const QString product = QStringLiteral("Keyglide");
    const QString detail = label.text.isEmpty()      ? localized(status)
                           : label.counted.isEmpty() ? label.text
                                                     : label.counted;
    return product + QStringLiteral(" · ") + detail;
}

QString panelText(const QString& status, const MenuLabel& label) {
    return label.feather ? label.text : localized(status);
}

QString compactCount(int64_t count) {
    if (count < 1000) return QLocale().toString(static_cast<qlonglong>(count));
    if (count < 10'000) return scaled(count, 1000, "k");
    if (count < 1'000'000)
        return QLocale().toString(static_cast<qlonglong>(count / 1000)) + QLatin1String("k");
    if (count < 10'000'000) return scaled(count, 1'000'000, "M");
    return QLocale().toString(static_cast<qlonglong>(count / 1'000'000)) + QLatin1String("M");
}

bool panelLooksDark(const QString& desktops, qreal paletteLightness) {
    // Plasma's panel follows the colour scheme, and so does the palette Plasma gives Qt programs.
    // Elsewhere the palette says little about the panel: GNOME's top bar is dark whatever the
    // theme, as are the default panels of Xfce, Cinnamon and LXQt. The icon reads on the other
    // kind as well; the guess only decides which of the two looks plainer.
    for (const QString& desktop : desktops.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0) return paletteLightness < 0.5;
    return true;
}

QImage paintTrayMarks(const MenuLabel& label, int size, qreal dpr, bool darkPanel) {
    size = std::max(size, 1);
    const int pixels = std::max(1, static_cast<int>(std::lround(size * dpr)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);

    const QColor ink = darkPanel ? QColor(245, 245, 245) : QColor(30, 30, 30);
    const QColor brand = accent(darkPanel);
    const qreal s = size;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!label.feather) {
        paintSymbol(painter, label.symbol,
                    QRectF(0, 0, s, s).adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08), ink);
    } else if (label.figure.isEmpty()) {
        paintSymbol(painter, QStringLiteral("feather"),
                    QRectF(0, 0, s, s).adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04), brand);
    } else {
        // The figure fills the top; the feather lies under it like a stroke of the pen.
        const qreal split = s * 0.70;
        paintFigure(painter, QRectF(s * 0.02, 0, s * 0.96, split), label.figure, ink);
        paintFeatherStroke(painter, QRectF(0, split, s, s - split), brand);
    }
    painter.end();
    return image;
}

QImage paintTrayIcon(const MenuLabel& label, int size, qreal dpr, bool darkPanel) {
    const QImage marks = paintTrayMarks(label, size, dpr, darkPanel);
    // Which colour the panel has is a guess. Every mark gets a rim in the colour of the panel it
    // was drawn for: on that panel the rim vanishes, on the other one it carries the marks.
    const QColor rim = darkPanel ? QColor(18, 18, 18) : QColor(252, 252, 252);
    const int w = marks.width(), h = marks.height();
    const qreal radius = std::max(1.0, w / 22.0);
    const int reach = static_cast<int>(std::ceil(radius + 1.0));
    std::vector<float> coverage(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(marks.constScanLine(y));
        for (int x = 0; x < w; ++x) coverage[static_cast<size_t>(y) * w + x] = qAlpha(line[x]) / 255.0f;
    }
    // How much of the disk's edge each offset lies inside, so that the rim is smooth; the
    // offsets that count most first.
    std::vector<std::pair<QPoint, float>> disk;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const float inside = static_cast<float>(std::clamp(radius + 1.0 - std::hypot(dx, dy), 0.0, 1.0));
            if (inside > 0) disk.push_back({QPoint(dx, dy), inside});
        }
    std::stable_sort(disk.begin(), disk.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    // The most coverage within `reach` across and then down: where it is none, no mark is near
    // and the rim leaves the pixel clear.
    std::vector<float> across(coverage.size()), near(coverage.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float most = 0;
            for (int u = std::max(0, x - reach); u <= std::min(w - 1, x + reach); ++u)
                most = std::max(most, coverage[static_cast<size_t>(y) * w + u]);
            across[static_cast<size_t>(y) * w + x] = most;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float most = 0;
            for (int v = std::max(0, y - reach); v <= std::min(h - 1, y + reach); ++v)
                most = std::max(most, across[static_cast<size_t>(v) * w + x]);
            near[static_cast<size_t>(y) * w + x] = most;
        }
    // Three times as strong as the edge it follows, so that the marks' soft edges get a solid rim:
    // a third of the coverage is as much as the rim takes.
    constexpr float solid = 1.0f / 3.0f;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            float strength = 0;
            if (near[static_cast<size_t>(y) * w + x] > 0) {
                for (const auto& [offset, inside] : disk) {
                    if (inside <= strength) break; // no offset after it can give more
                    const int u = x + offset.x(), v = y + offset.y();
                    if (u < 0 || v < 0 || u >= w || v >= h) continue;
                    strength = std::max(strength, coverage[static_cast<size_t>(v) * w + u] * inside);
                    if (strength >= solid) break;
                }
            }
            const int alpha = static_cast<int>(std::lround(std::min(1.0f, 3.0f * strength) * 255.0f));
            line[x] = qPremultiply(qRgba(rim.red(), rim.green(), rim.blue(), alpha));
        }
    }
    QPainter painter(&image);
    painter.drawImage(QPointF(0, 0), marks);
    painter.end();
    return image;
}

QIcon trayIcon(const MenuLabel& label, bool darkPanel, qreal dpr) {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(paintTrayIcon(label, size, dpr, darkPanel)));
    return icon;
}

} // namespace keyglide
