#include "symbols.h"

#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace keyglide {

namespace {

struct Entry {
    const char* name;
    const char* theme; // freedesktop icon name of the same meaning; empty: the drawing only
};

// The symbols the views name, and their stand-ins in a freedesktop icon theme.
constexpr Entry entries[] = {
    {"pencil", "document-edit"},
    {"pause.circle", "media-playback-pause"},
    {"shield", "security-medium"},
    {"lock", "changes-prevent"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"gearshape", "preferences-system"},
    {"power", "application-exit"},
    {"chart.bar", "view-statistics"},
    {"chart.bar.xaxis", "office-chart-bar"},
    {"keyboard", "input-keyboard"},
    {"timer", "chronometer"},
    {"arrow.down.circle.fill", "software-update-available"},
    {"xmark", "window-close"},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"checkmark.shield", "security-high"},
    {"tray", "mail-folder-inbox"},
    {"info.circle", "dialog-information"},
    {"square.and.arrow.up", "document-share"},
    {"arrow.down.doc", "document-save"},
    {"hand.raised.fill", "preferences-system-privacy"},
    {"checkmark.seal.fill", "emblem-default"},
    {"checkmark.circle.fill", "emblem-ok"},
    {"medal", ""},
    {"flame", ""},
    {"feather", ""},
};

const Entry* find(const QString& name) {
    for (const Entry& entry : entries)
        if (name == QLatin1String(entry.name)) return &entry;
    return nullptr;
}

QString resourcePath(const QString& name) {
    if (name == QLatin1String("feather")) return QStringLiteral(":/feather.svg");
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

// The drawing in one colour at `pixels` device pixels square.
QImage render(const QString& name, int pixels, const QColor& color, qreal degrees = 0) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid()) return {};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (degrees != 0) {
        const qreal radians = qDegreesToRadians(degrees);
        const qreal fit = 1.0 / (std::abs(std::cos(radians)) + std::abs(std::sin(radians)));
        painter.translate(pixels / 2.0, pixels / 2.0);
        painter.rotate(degrees);
        painter.scale(fit, fit);
        painter.translate(-pixels / 2.0, -pixels / 2.0);
    }
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The drawings are black line art: keep their coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

// Paints the bundled drawing in the colour of the application palette for the icon's mode, so
// that it reads on light and dark palettes alike.
class SymbolEngine : public QIconEngine {
public:
    explicit SymbolEngine(QString name) : m_name(std::move(name)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        paintSymbol(*painter, m_name, rect, colorFor(mode));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const int side = std::min(size.width(), size.height());
        QPixmap square = symbolPixmap(m_name, side, colorFor(mode), scale);
        if (size.width() == size.height() || square.isNull()) return square;
        QPixmap result(size * scale);
        result.setDevicePixelRatio(scale);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        painter.drawPixmap(QPointF((size.width() - side) / 2.0, (size.height() - side) / 2.0), square);
        return result;
    }
    QIconEngine* clone() const override { return new SymbolEngine(m_name); }
    QString key() const override { return QStringLiteral("KeyglideSymbol"); }
    QString iconName() override { return m_name; }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

private:
    static QColor colorFor(QIcon::Mode mode) {
        const QPalette palette = QGuiApplication::palette();
        switch (mode) {
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, QPalette::WindowText);
        case QIcon::Selected:
            return palette.color(QPalette::Normal, QPalette::HighlightedText);
        default:
            return palette.color(QPalette::Normal, QPalette::WindowText);
        }
    }

    QString m_name;
};

} // namespace

QStringList symbolNames() {
    QStringList names;
    for (const Entry& entry : entries) names << QString::fromLatin1(entry.name);
    return names;
}

QString themeIconName(const QString& name) {
    const Entry* entry = find(name);
    return entry ? QString::fromLatin1(entry->theme) : QString();
}

QIcon symbol(const QString& name) {
    const Entry* entry = find(name);
    if (!entry) return {};
    QIcon fallback(new SymbolEngine(name));
    if (!*entry->theme) return fallback;
    return QIcon::fromTheme(QString::fromLatin1(entry->theme), fallback);
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color, qreal dpr) {
    if (!find(name) || size <= 0) return {};
    const int pixels = static_cast<int>(std::lround(size * dpr));
    const QString key = QStringLiteral("keyglide-symbol:%1:%2:%3").arg(name).arg(pixels).arg(color.rgba());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const QImage image = render(name, pixels, color);
        if (image.isNull()) return {};
        pixmap = QPixmap::fromImage(image);
        QPixmapCache::insert(key, pixmap);
    }
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

void paintSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color,
                 qreal degrees) {
    if (!find(name) || rect.isEmpty()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal side = std::min(rect.width(), rect.height());
    // The drawings are square: centre one in the rectangle.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const QImage image = render(name, static_cast<int>(std::ceil(side * dpr)), color, degrees);
    if (image.isNull()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

} // namespace keyglide
