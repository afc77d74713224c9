#include "trainer_symbols.h"

#include "ui/symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace keyglide {

QPixmap trainerSymbol(const QString& name, int size, const QColor& color, qreal dpr) {
    if (symbolNames().contains(name)) return symbolPixmap(name, size, color, dpr);
    QSvgRenderer renderer(QStringLiteral(":/trainer/%1.svg").arg(name));
    if (!renderer.isValid() || size <= 0) return {};
    const int pixels = static_cast<int>(std::lround(size * dpr));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // Black line art: keep its coverage, take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

SymbolLabel::SymbolLabel(const QString& symbol, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_icon(new QLabel(this)), m_text(new QLabel(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    m_icon->setAlignment(Qt::AlignCenter);
    apply();
}

void SymbolLabel::setText(const QString& text) {
    m_text->setText(text);
    setAccessibleName(text);
}

QString SymbolLabel::text() const {
    return m_text->text();
}

void SymbolLabel::setSymbol(const QString& symbol) {
    if (symbol == m_symbol) return;
    m_symbol = symbol;
    apply();
}

void SymbolLabel::setColor(const QColor& color) {
    if (color == m_color) return;
    m_color = color;
    apply();
}

void SymbolLabel::setSymbolColor(const QColor& color) {
    if (color == m_symbolColor) return;
    m_symbolColor = color;
    apply();
}

void SymbolLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) apply();
    QWidget::changeEvent(event);
}

void SymbolLabel::apply() {
    const QColor text = m_color.isValid() ? m_color : palette().color(QPalette::WindowText);
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, text);
    m_text->setPalette(textPalette);
    const int size = std::max(16, m_text->fontMetrics().height() + 1);
    m_icon->setPixmap(
        trainerSymbol(m_symbol, size, m_symbolColor.isValid() ? m_symbolColor : text, devicePixelRatioF()));
    m_icon->setFixedSize(size, size);
}

} // namespace keyglide
