#include "segments.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace keyglide {

Segments::Segments(const QString& objectName, QWidget* parent) : QWidget(parent) {
    setObjectName(objectName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group.setExclusive(true);
    connect(&m_group, &QButtonGroup::idClicked, this, &Segments::chosen);
}

void Segments::setSegments(const QStringList& texts, int index) {
    if (texts != m_texts) {
        m_texts = texts;
        for (QAbstractButton* button : m_group.buttons()) {
            m_group.removeButton(button);
            delete button;
        }
        for (qsizetype i = 0; i < texts.size(); ++i) {
            auto* button = new QToolButton(this);
            button->setObjectName(objectName() + QString::number(i));
            button->setText(texts[i]);
            button->setAccessibleName(texts[i]);
            button->setCheckable(true);
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            m_group.addButton(button, int(i));
            layout()->addWidget(button);
        }
    }
    if (QAbstractButton* button = m_group.button(index)) {
        const QSignalBlocker quiet(&m_group);
        button->setChecked(true);
    }
}

int Segments::index() const {
    return m_group.checkedId();
}

QToolButton* Segments::button(int index) const {
    return qobject_cast<QToolButton*>(m_group.button(index));
}

} // namespace keyglide
