// Columns, rows and forms: the items in the order written, with their stretch, alignment and room,
// nested layouts in their places, and a form's labels naming their fields.
#include "ui/layout.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace keyglide;

namespace {

// What an item of a layout is, as one word: a widget's object name, "space 8", "stretch",
// "row[…]" or "column[…]" with the nested items, "form".
std::string describe(QLayoutItem* item);

std::string describe(QLayout* layout) {
    std::string text;
    for (int i = 0; i < layout->count(); ++i) {
        if (i) text += ' ';
        text += describe(layout->itemAt(i));
        if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->stretch(i))
            text += '*' + std::to_string(box->stretch(i));
    }
    return text;
}

std::string describe(QLayoutItem* item) {
    if (QWidget* widget = item->widget()) return widget->objectName().toStdString();
    if (QSpacerItem* spacer = item->spacerItem()) {
        const QSizePolicy policy = spacer->sizePolicy();
        const bool grows = policy.horizontalPolicy() == QSizePolicy::Expanding ||
                           policy.verticalPolicy() == QSizePolicy::Expanding;
        if (grows) return "stretch";
        const QSize size = spacer->sizeHint();
        return "space " + std::to_string(std::max(size.width(), size.height()));
    }
    if (auto* box = qobject_cast<QBoxLayout*>(item->layout())) {
        const bool row = box->direction() == QBoxLayout::LeftToRight;
        return (row ? "row[" : "column[") + describe(box) + "]";
    }
    if (qobject_cast<QFormLayout*>(item->layout())) return "form";
    return "?";
}

QLabel* named(const char* name, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(name), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

TEST(Layout, ItemsComeInTheirOrderWithTheirStretchAndRoom) {
    // Each case lays out four labels of a window of its own.
    struct Parts {
        QWidget *a, *b, *c, *d;
    };
    struct Case {
        const char* name;
        std::function<Column(const Parts&)> column;
        std::string expected;
    };
    const Case cases[] = {
        {"plain widgets",
         [](const Parts& p) {
             return Column{p.a, p.b, p.c};
         },
         "a b c"},
        {"stretch factors",
         [](const Parts& p) {
             return Column{{p.a, 2}, p.b, Stretch{3}};
         },
         "a*2 b stretch*3"},
        {"fixed room",
         [](const Parts& p) {
             return Column{p.a, Space{8}, p.b};
         },
         "a space 8 b"},
        {"a nested row",
         [](const Parts& p) {
             return Column{p.a, Row{p.b, Stretch{}, p.c}, p.d};
         },
         "a row[b stretch*1 c] d"},
        {"rows within columns within rows",
         [](const Parts& p) {
             return Column{Row{p.a, Column{p.b, p.c}}, {Row{p.d}, 1}};
         },
         "row[a column[b c]] row[d]*1"},
        {"a missing widget is left out",
         [](const Parts& p) {
             QWidget* hidden = nullptr;
             return Column{p.a, hidden, p.b};
         },
         "a b"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        QWidget window;
        const Parts parts{named("a", &window), named("b", &window), named("c", &window), named("d", &window)};
        QBoxLayout* layout = row.column(parts).attachTo(&window);
        EXPECT_EQ(window.layout(), layout);
        EXPECT_EQ(layout->direction(), QBoxLayout::TopToBottom);
        EXPECT_EQ(describe(layout), row.expected);
    }
}

TEST(Layout, SpacingMarginsAndAlignmentAreThoseAskedForOrQtsOwn) {
    QWidget window;
    QWidget* a = named("a", &window);
    QWidget* b = named("b", &window);

    QWidget set;
    QBoxLayout* chosen =
        Row{a, {b, 0, Qt::AlignLeft | Qt::AlignTop}}.spacing(14).margins(1, 2, 3, 4).attachTo(&set);
    EXPECT_EQ(chosen->direction(), QBoxLayout::LeftToRight);
    EXPECT_EQ(chosen->spacing(), 14);
    EXPECT_EQ(chosen->contentsMargins(), QMargins(1, 2, 3, 4));
    EXPECT_EQ(chosen->itemAt(0)->alignment(), Qt::Alignment());
    EXPECT_EQ(chosen->itemAt(1)->alignment(), Qt::AlignLeft | Qt::AlignTop);

    // Unset, they stay what a layout made by hand has.
    QWidget plain;
    QBoxLayout* untouched = Row{}.attachTo(&plain);
    QWidget byHand;
    auto* reference = new QHBoxLayout(&byHand);
    EXPECT_EQ(untouched->spacing(), reference->spacing());
    EXPECT_EQ(untouched->contentsMargins(), reference->contentsMargins());

    // A nested box with its own spacing keeps it; the outer one keeps its own.
    QWidget nested;
    QBoxLayout* outer = Column{Row{a, b}.spacing(0).margins(0)}.spacing(24).attachTo(&nested);
    auto* inner = qobject_cast<QBoxLayout*>(outer->itemAt(0)->layout());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->spacing(), 0);
    EXPECT_EQ(inner->contentsMargins(), QMargins());
    EXPECT_EQ(outer->spacing(), 24);
}

TEST(Layout, IntoAppendsToALayoutThatIsThere) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(named("first", &window));
    Column{named("second", &window), Stretch{}}.spacing(5).into(layout);
    EXPECT_EQ(describe(layout), "first second stretch*1");
    EXPECT_EQ(layout->spacing(), 5);
    // Laid out, every widget lives in the window.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(layout->itemAt(i)->widget()->parentWidget(), &window);
}

TEST(Layout, AFormsLabelsNameTheirFields) {
    QWidget window;
    auto* name = new QLineEdit(&window);
    auto* mail = new QLineEdit(&window);
    auto* mailLabel = new QLabel(QStringLiteral("&Mail"), &window);
    auto* send = new QPushButton(QStringLiteral("Send"), &window);

    QFormLayout* form =
        Form{{QStringLiteral("&Name"), name}, {mailLabel, mail}, send}.spacing(6).attachTo(&window);
    ASSERT_EQ(form->rowCount(), 3);
    EXPECT_EQ(form->spacing(), 6);

    auto* made = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text(), QStringLiteral("&Name"));
    EXPECT_EQ(made->buddy(), name);
    EXPECT_EQ(form->itemAt(0, QFormLayout::FieldRole)->widget(), name);

    EXPECT_EQ(form->itemAt(1, QFormLayout::LabelRole)->widget(), mailLabel);
    EXPECT_EQ(mailLabel->buddy(), mail);

    EXPECT_EQ(form->itemAt(2, QFormLayout::SpanningRole)->widget(), send);

    // Nested in a column, the form is one of its items.
    QWidget holder;
    auto* other = new QLineEdit(&holder);
    QBoxLayout* column =
        Column{named("title", &holder), Form{{QStringLiteral("Other"), other}}}.attachTo(&holder);
    EXPECT_EQ(describe(column), "title form");
}
