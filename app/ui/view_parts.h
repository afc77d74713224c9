#pragma once

// Small pieces the main window's pages share: rounded boxes, dimmed and large texts, the
// prominent and the destructive button, dividers. Colours are taken from the palette when painted
// or when the palette changes, so light and dark follow the desktop.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QAbstractButton;
class QPushButton;

namespace keyglide {

// A box that paints a rounded rectangle behind its children.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    using Fill = std::function<QColor(const QPalette&)>;
    RoundedBox(qreal radius, Fill fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    Fill m_fill;
};

// A symbol drawn in a colour taken from the palette when painted.
class SymbolIcon : public QWidget {
    Q_OBJECT
public:
    using Color = std::function<QColor(const QPalette&)>;
    SymbolIcon(QString name, int size, Color color, QWidget* parent = nullptr);
    const QString& name() const { return m_name; }
    void setName(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    Color m_color;
};

// The palette's text colour at `opacity`: the faint fills of boxes and the sidebar.
QColor textTint(const QPalette& palette, qreal opacity);
// The accent colour at `opacity`.
QColor accentTint(const QPalette& palette, qreal opacity);

// Fonts by the roles the pages use, from the application's font: bold titles of three sizes, the
// headline (body size, bold), the caption (smaller).
enum class TextStyle { largeTitle, title, title3, headline, caption };
QFont styledFont(const QFont& base, TextStyle style);
// `base` at `factor` of its size, in points or pixels as it is given, bold or not.
QFont scaledFont(const QFont& base, qreal factor, bool bold = false);
// `base` in `weight`, and `pixels` high when that is above zero.
QFont weightedFont(QFont base, QFont::Weight weight, int pixels = 0);

// Keeps the widget's text in `color` (its palette's window text).
void setTextColor(QWidget* widget, const QColor& color);

// A label of `text` that wraps over as many lines as it needs.
QLabel* wrappingLabel(const QString& text, QWidget* parent = nullptr);

// Keeps the label in the secondary (dimmed) colour of its parent's palette, now and after every
// palette change.
void dimmed(QLabel* label);
// Keeps the widget's text in the accent colour.
void tinted(QWidget* widget);
// A button of the text of `key`, named `key`, its accessible name its text; the large ones of the
// welcome flow are taller.
enum class ButtonSize { regular, large };
QPushButton* textButton(const QString& key, QWidget* parent = nullptr, ButtonSize size = ButtonSize::regular);
// A flat button that reads as a link: the pointing hand over it, its accessible name its text.
QPushButton* linkButton(const QString& text, QWidget* parent = nullptr);

// The prominent button: filled with the accent colour.
void prominent(QPushButton* button);
// The destructive button: its text in red.
void destructive(QPushButton* button);
// A check box whose box stands out from a dark window too: the style draws it in the base colour
// with an outline darker than the window, which on a dark palette is all but invisible.
void boxed(QAbstractButton* box);

// Thin lines in a faint text colour.
QFrame* divider(QWidget* parent = nullptr);
QFrame* verticalDivider(QWidget* parent = nullptr);

// Sets the text and the accessible name together.
void setLabelText(QLabel* label, const QString& text);

} // namespace keyglide
