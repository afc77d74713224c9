#pragma once

// Columns, rows and forms written as the screen reads:
//
//     Column{title, Row{name, Stretch{}, close}, Space{8}, {body, 1}, {ok, 0, Qt::AlignRight}}
//         .spacing(12)
//         .attachTo(this);
//
// An item is a widget (with a stretch factor and an alignment), a layout, a nested Row, Column or
// Form, a Stretch or a Space. A null widget is left out, so a part shown only sometimes can stand
// in its place. Spacing and margins are those of Qt's layouts unless they are set.

#include <QBoxLayout>
#include <QMargins>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QFormLayout;
class QLabel;
class QLayout;
class QWidget;

namespace keyglide {

// Room that grows with the layout, `factor` times as much as a widget of stretch 1.
struct Stretch {
    int factor = 1;
};
// Fixed room of `size` pixels along the layout.
struct Space {
    int size = 0;
};

class Box;
class Form;

class LayoutItem {
public:
    LayoutItem(QWidget* widget, int stretch = 0, Qt::Alignment alignment = {});
    LayoutItem(QLayout* layout, int stretch = 0);
    LayoutItem(Stretch stretch);
    LayoutItem(Space space);
    LayoutItem(const Box& box, int stretch = 0);
    LayoutItem(const Form& form, int stretch = 0);

    void addTo(QBoxLayout* layout) const;

private:
    std::variant<QWidget*, QLayout*, Stretch, Space, std::shared_ptr<const Box>, std::shared_ptr<const Form>>
        m_item;
    int m_stretch = 0;
    Qt::Alignment m_alignment;
};

// A row or a column of items.
class Box {
public:
    Box& spacing(int pixels);
    Box& margins(int pixels);
    Box& margins(int left, int top, int right, int bottom);

    // The items in a new layout of `widget`, which must have none yet.
    QBoxLayout* attachTo(QWidget* widget) const;
    // The items appended to `layout`, which takes the spacing and margins that are set.
    void into(QBoxLayout* layout) const;
    // The items in a new layout that no widget holds yet.
    QBoxLayout* build() const;

protected:
    Box(QBoxLayout::Direction direction, std::initializer_list<LayoutItem> items);

private:
    QBoxLayout::Direction m_direction;
    std::vector<LayoutItem> m_items;
    std::optional<int> m_spacing;
    std::optional<QMargins> m_margins;
};

// A box whose setters answer with the row or column itself, so that a part can return one.
template <typename Self> class BoxOf : public Box {
public:
    Self& spacing(int pixels) {
        Box::spacing(pixels);
        return static_cast<Self&>(*this);
    }
    Self& margins(int pixels) {
        Box::margins(pixels);
        return static_cast<Self&>(*this);
    }
    Self& margins(int left, int top, int right, int bottom) {
        Box::margins(left, top, right, bottom);
        return static_cast<Self&>(*this);
    }

protected:
    using Box::Box;
};

// Items from top to bottom.
class Column : public BoxOf<Column> {
public:
    Column(std::initializer_list<LayoutItem> items) : BoxOf(QBoxLayout::TopToBottom, items) {}
};

// Items from the leading edge: left to right, or right to left in a right-to-left language.
class Row : public BoxOf<Row> {
public:
    Row(std::initializer_list<LayoutItem> items) : BoxOf(QBoxLayout::LeftToRight, items) {}
};

// A form's line: a label and the field it names (the label's buddy, so its mnemonic focuses the
// field), or one widget across both columns.
class FormRow {
public:
    FormRow(QLabel* label, QWidget* field);
    FormRow(const QString& label, QWidget* field);
    FormRow(QWidget* whole);

private:
    friend class Form;
    QLabel* m_label = nullptr;
    QString m_text;
    QWidget* m_field = nullptr;
};

// Labels beside their fields, one line each.
class Form {
public:
    Form(std::initializer_list<FormRow> rows);
    Form& spacing(int pixels);
    Form& margins(int pixels);

    QFormLayout* attachTo(QWidget* widget) const;
    QFormLayout* build() const;

private:
    void fill(QFormLayout* layout) const;

    std::vector<FormRow> m_rows;
    std::optional<int> m_spacing;
    std::optional<QMargins> m_margins;
};

} // namespace keyglide
