#include "view_parts.h"

#include "colors.h"
#include "symbols.h"
#include "texts.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>

namespace keyglide {

namespace {

// Sets colours of a widget from its parent's palette whenever that palette changes. The widget's
// own palette change that this causes finds the colours already set and stops there.
class PaletteFollower : public QObject {
public:
    using Colors = std::function<void(QWidget*, const QPalette& inherited)>;
    PaletteFollower(QWidget* widget, Colors colors) : QObject(widget), m_colors(std::move(colors)) {
        widget->installEventFilter(this);
        apply(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void apply(QWidget* widget) {
        const QWidget* parent = widget->parentWidget();
        m_colors(widget, parent ? parent->palette() : widget->palette());
    }
    Colors m_colors;
};

void setRole(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    if (widget->palette().color(role) == color && widget->palette().isBrushSet(QPalette::Active, role))
        return;
    // Disabled controls keep the desktop's dimmed colours.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
    widget->setPalette(palette);
}

} // namespace

RoundedBox::RoundedBox(qreal radius, Fill fill, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)) {}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.fillPath(path, m_fill(palette()));
}

SymbolIcon::SymbolIcon(QString name, int size, Color color, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_color(std::move(color)) {
    setFixedSize(size, size);
}

void SymbolIcon::setName(const QString& name) {
    if (name == m_name) return;
    m_name = name;
    update();
}

void SymbolIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, m_name, QRectF(rect()), m_color(palette()));
}

QColor textTint(const QPalette& palette, qreal opacity) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QColor accentTint(const QPalette& palette, qreal opacity) {
    QColor color = accent(palette);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

QFont styledFont(const QFont& base, TextStyle style) {
    QFont font = base;
    const qreal body = base.pointSizeF() > 0 ? base.pointSizeF() : 10;
    switch (style) {
    case TextStyle::largeTitle:
        font.setPointSizeF(body * 2.6);
        font.setBold(true);
        break;
    case TextStyle::title:
        font.setPointSizeF(body * 2.0);
        font.setBold(true);
        break;
    case TextStyle::title3:
        font.setPointSizeF(body * 1.5);
        break;
    case TextStyle::headline:
        font.setBold(true);
        break;
    case TextStyle::caption:
        font.setPointSizeF(body * 0.85);
        break;
    }
    return font;
}

QFont scaledFont(const QFont& base, qreal factor, bool bold) {
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * factor)));
    font.setBold(bold);
    return font;
}

QFont weightedFont(QFont base, QFont::Weight weight, int pixels) {
    if (pixels > 0) base.setPixelSize(pixels);
    base.setWeight(weight);
    return base;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QPushButton* textButton(const QString& key, QWidget* parent, ButtonSize size) {
    auto* button = new QPushButton(localized(key), parent);
    button->setObjectName(key);
    button->setAccessibleName(button->text());
    if (size == ButtonSize::large) button->setMinimumHeight(34);
    return button;
}

QPushButton* linkButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(text);
    return button;
}

QLabel* wrappingLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    setLabelText(label, text);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

void dimmed(QLabel* label) {
    new PaletteFollower(label, [](QWidget* widget, const QPalette& inherited) {
        setRole(widget, QPalette::WindowText, secondaryText(inherited));
    });
}

void tinted(QWidget* widget) {
    new PaletteFollower(widget, [](QWidget* target, const QPalette& inherited) {
        setRole(target, QPalette::WindowText, accent(inherited));
        setRole(target, QPalette::ButtonText, accent(inherited));
    });
}

void prominent(QPushButton* button) {
    new PaletteFollower(button, [](QWidget* widget, const QPalette& inherited) {
        const bool dark = isDark(inherited);
        setRole(widget, QPalette::Button, accent(dark));
        setRole(widget, QPalette::ButtonText, dark ? QColor(0x10, 0x10, 0x10) : QColor(Qt::white));
    });
}

void destructive(QPushButton* button) {
    new PaletteFollower(button, [](QWidget* widget, const QPalette& inherited) {
        setRole(widget, QPalette::ButtonText,
                isDark(inherited) ? QColor(0xff, 0x6b, 0x60) : QColor(0xc4, 0x1e, 0x12));
    });
}

void boxed(QAbstractButton* box) {
    new PaletteFollower(box, [](QWidget* widget, const QPalette& inherited) {
        // On a dark window, a fifth of the way from the window to the text: a lighter square.
        setRole(widget, QPalette::Base,
                isDark(inherited) ? textShade(inherited, 0.2f) : inherited.color(QPalette::Base));
    });
}

namespace {

// A line in the text colour, faint, that follows the palette.
class Line : public QFrame {
public:
    Line(Qt::Orientation orientation, QWidget* parent) : QFrame(parent) {
        setFrameShape(QFrame::NoFrame);
        if (orientation == Qt::Horizontal) {
            setFixedHeight(1);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        } else {
            setFixedWidth(1);
            setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), textTint(palette(), 0.14));
    }
};

} // namespace

QFrame* divider(QWidget* parent) {
    return new Line(Qt::Horizontal, parent);
}

QFrame* verticalDivider(QWidget* parent) {
    return new Line(Qt::Vertical, parent);
}

void setLabelText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
    if (label->accessibleName() != text) label->setAccessibleName(text);
}

} // namespace keyglide
