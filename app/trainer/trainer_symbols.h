#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;

namespace keyglide {

// The symbols the trainer shows: the shared ones ("medal", "lock", "flame", "keyboard", …) and
// its own line drawings "star" and "trophy", in one colour.
QPixmap trainerSymbol(const QString& name, int size, const QColor& color, qreal dpr = 1.0);

// A symbol before a text, both in one colour (the text colour when none is set).
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString& symbol, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    void setSymbol(const QString& symbol);
    // An invalid colour follows the palette's text colour.
    void setColor(const QColor& color);
    void setSymbolColor(const QColor& color);
    QLabel* label() const { return m_text; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void apply();

    QString m_symbol;
    QColor m_color;
    QColor m_symbolColor;
    QLabel* m_icon;
    QLabel* m_text;
};

} // namespace keyglide
