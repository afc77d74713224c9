#include "segments.h"

#include "colors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace keyglide {

Segments::Segments(const QString& objectName, QWidget* parent, SegmentLook look)
    : QWidget(parent), m_look(look) {
    setObjectName(objectName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group.setExclusive(true);
    connect(&m_group, &QButtonGroup::idClicked, this, &Segments::chosen);
    connect(&m_group, &QButtonGroup::idToggled, this, [this] { applyColors(); });
}

QAbstractButton* Segments::makeButton(qsizetype index, const QString& text) {
    QAbstractButton* button = nullptr;
    if (m_look == SegmentLook::tool) {
        auto* tool = new QToolButton(this);
        tool->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        tool->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button = tool;
    } else {
        auto* push = new QPushButton(this);
        // Return presses the dialog's default button, never a segment.
        push->setAutoDefault(false);
        button = push;
    }
    button->setObjectName(index < m_names.size() ? m_names[index] : objectName() + QString::number(index));
    button->setText(text);
    button->setAccessibleName(m_label.isEmpty() ? text : m_label + QStringLiteral(": ") + text);
    if (!m_description.isEmpty()) button->setAccessibleDescription(m_description);
    button->setCheckable(true);
    return button;
}

void Segments::setSegments(const QStringList& texts, int index) {
    if (texts != m_texts) {
        m_texts = texts;
        for (QAbstractButton* button : m_group.buttons()) {
            m_group.removeButton(button);
            delete button;
        }
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QAbstractButton* button = makeButton(i, texts[i]);
            m_group.addButton(button, int(i));
            static_cast<QHBoxLayout*>(layout())->addWidget(button, m_even ? 1 : 0);
        }
    }
    choose(index);
}

void Segments::choose(int index) {
    if (QAbstractButton* button = m_group.button(index)) {
        const QSignalBlocker quiet(&m_group);
        button->setChecked(true);
    }
    applyColors();
}

int Segments::index() const {
    return m_group.checkedId();
}

QAbstractButton* Segments::button(int index) const {
    return m_group.button(index);
}

void Segments::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void Segments::applyColors() {
    if (m_look == SegmentLook::tool) return;
    const QPalette base = palette();
    const bool dark = isDark(base);
    for (QAbstractButton* segment : m_group.buttons()) {
        if (m_look == SegmentLook::filled) {
            QPalette colors = base;
            if (segment->isChecked()) {
                const QColor text = dark ? QColor(0x10, 0x10, 0x10) : QColor(Qt::white);
                for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                    colors.setColor(group, QPalette::Button, accent(dark));
                    colors.setColor(group, QPalette::ButtonText, text);
                }
            }
            segment->setPalette(colors);
        } else {
            const QColor highlight = accent(base);
            const QColor button = base.color(QPalette::Button);
            QPalette colors = segment->palette();
            colors.setColor(QPalette::Button,
                            segment->isChecked()
                                ? QColor::fromRgbF(button.redF() * 0.6f + highlight.redF() * 0.4f,
                                                   button.greenF() * 0.6f + highlight.greenF() * 0.4f,
                                                   button.blueF() * 0.6f + highlight.blueF() * 0.4f)
                                : button);
            segment->setPalette(colors);
        }
    }
}

} // namespace keyglide
