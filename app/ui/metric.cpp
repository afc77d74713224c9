#include "metric.h"

#include "colors.h"
#include "figure.h"
#include "format.h"
#include "texts.h"

#include <QEvent>
#include <QVBoxLayout>

namespace keyglide {

Metric::Metric(const QString& name, const QString& value, QWidget* parent)
    : QWidget(parent), m_name(name), m_value(new FigureLabel(this)),
      m_caption(new QLabel(localized(name), this)) {
    QFont font = m_value->font();
    font.setPixelSize(30);
    font.setWeight(QFont::Medium);
    m_value->setFont(font);
    m_value->setText(value);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_value);
    column->addWidget(m_caption);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(m_caption->text());
    setAccessibleDescription(value);
    applyColors();
}

QString Metric::value() const {
    return m_value->text();
}

void Metric::setValue(const QString& value) {
    m_value->setText(value);
    setAccessibleDescription(value);
}

void Metric::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void Metric::applyColors() {
    QPalette captionPalette = m_caption->palette();
    captionPalette.setColor(QPalette::WindowText, secondaryText(palette()));
    m_caption->setPalette(captionPalette);
}

} // namespace keyglide
