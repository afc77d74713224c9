#include "layout.h"

#include <QFormLayout>
#include <QLabel>
#include <QWidget>

namespace keyglide {

LayoutItem::LayoutItem(QWidget* widget, int stretch, Qt::Alignment alignment)
    : m_item(widget), m_stretch(stretch), m_alignment(alignment) {}

LayoutItem::LayoutItem(QLayout* layout, int stretch) : m_item(layout), m_stretch(stretch) {}

LayoutItem::LayoutItem(Stretch stretch) : m_item(stretch) {}

LayoutItem::LayoutItem(Space space) : m_item(space) {}

LayoutItem::LayoutItem(const Box& box, int stretch)
    : m_item(std::make_shared<const Box>(box)), m_stretch(stretch) {}

LayoutItem::LayoutItem(const Form& form, int stretch)
    : m_item(std::make_shared<const Form>(form)), m_stretch(stretch) {}

void LayoutItem::addTo(QBoxLayout* layout) const {
    if (auto* widget = std::get_if<QWidget*>(&m_item)) {
        if (*widget) layout->addWidget(*widget, m_stretch, m_alignment);
    } else if (auto* inner = std::get_if<QLayout*>(&m_item)) {
        if (*inner) layout->addLayout(*inner, m_stretch);
    } else if (auto* stretch = std::get_if<Stretch>(&m_item)) {
        layout->addStretch(stretch->factor);
    } else if (auto* space = std::get_if<Space>(&m_item)) {
        layout->addSpacing(space->size);
    } else if (auto* box = std::get_if<std::shared_ptr<const Box>>(&m_item)) {
        layout->addLayout((*box)->build(), m_stretch);
    } else if (auto* form = std::get_if<std::shared_ptr<const Form>>(&m_item)) {
        layout->addLayout((*form)->build(), m_stretch);
    }
}

Box::Box(QBoxLayout::Direction direction, std::initializer_list<LayoutItem> items)
    : m_direction(direction), m_items(items) {}

Box& Box::spacing(int pixels) {
    m_spacing = pixels;
    return *this;
}

Box& Box::margins(int pixels) {
    return margins(pixels, pixels, pixels, pixels);
}

Box& Box::margins(int left, int top, int right, int bottom) {
    m_margins = QMargins(left, top, right, bottom);
    return *this;
}

QBoxLayout* Box::attachTo(QWidget* widget) const {
    auto* layout = new QBoxLayout(m_direction, widget);
    into(layout);
    return layout;
}

void Box::into(QBoxLayout* layout) const {
    if (m_spacing) layout->setSpacing(*m_spacing);
    if (m_margins) layout->setContentsMargins(*m_margins);
    for (const LayoutItem& item : m_items) item.addTo(layout);
}

QBoxLayout* Box::build() const {
    auto* layout = new QBoxLayout(m_direction);
    into(layout);
    return layout;
}

FormRow::FormRow(QLabel* label, QWidget* field) : m_label(label), m_field(field) {}

FormRow::FormRow(const QString& label, QWidget* field) : m_text(label), m_field(field) {}

FormRow::FormRow(QWidget* whole) : m_field(whole) {}

Form::Form(std::initializer_list<FormRow> rows) : m_rows(rows) {}

Form& Form::spacing(int pixels) {
    m_spacing = pixels;
    return *this;
}

Form& Form::margins(int pixels) {
    m_margins = QMargins(pixels, pixels, pixels, pixels);
    return *this;
}

QFormLayout* Form::attachTo(QWidget* widget) const {
    auto* layout = new QFormLayout(widget);
    fill(layout);
    return layout;
}

QFormLayout* Form::build() const {
    auto* layout = new QFormLayout;
    fill(layout);
    return layout;
}

void Form::fill(QFormLayout* layout) const {
    if (m_spacing) layout->setSpacing(*m_spacing);
    if (m_margins) layout->setContentsMargins(*m_margins);
    for (const FormRow& row : m_rows) {
        if (!row.m_field) continue;
        QLabel* label = row.m_label;
        if (!label && !row.m_text.isNull()) {
            label = new QLabel(row.m_text);
            label->setAccessibleName(row.m_text);
        }
        if (label) {
            label->setBuddy(row.m_field);
            layout->addRow(label, row.m_field);
        } else {
            layout->addRow(row.m_field);
        }
    }
}

} // namespace keyglide
