#pragma once

#include <QButtonGroup>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAbstractButton;

namespace keyglide {

// How the chosen segment stands out.
enum class SegmentLook {
    // Joined tool buttons; the style draws the chosen one pressed.
    tool,
    // Joined push buttons; the chosen one filled with the accent, its text white (near black on a
    // dark palette).
    filled,
    // Push buttons; the chosen one on the button colour moved 40 % toward the accent.
    tinted,
};

// A segmented choice: a row of joined buttons of which one is chosen. Each button is named
// `objectName` and its index ("length0") unless names are given, and its accessible name is its
// text, after the choice's label when one is set ("Menu: WPM").
class Segments : public QWidget {
    Q_OBJECT
public:
    Segments(const QString& objectName, QWidget* parent = nullptr, SegmentLook look = SegmentLook::tool);

    // The object names of the segments to come, in their order.
    void setNames(const QStringList& names) { m_names = names; }
    // What the segments to come are a choice of, said before each one's text.
    void setLabel(const QString& label) { m_label = label; }
    // The accessible description of the segments to come.
    void setDescription(const QString& description) { m_description = description; }
    // The segments to come share the row's width equally instead of keeping their own.
    void setEvenWidths(bool even) { m_even = even; }

    // Replaces the segments (only when the texts differ) and chooses `index` without a signal.
    void setSegments(const QStringList& texts, int index);
    // Chooses `index` without a signal.
    void choose(int index);
    int index() const;
    QStringList texts() const { return m_texts; }
    QAbstractButton* button(int index) const;

signals:
    void chosen(int index);

protected:
    void changeEvent(QEvent* event) override;

private:
    QAbstractButton* makeButton(qsizetype index, const QString& text);
    void applyColors();

    SegmentLook m_look;
    QButtonGroup m_group;
    QStringList m_texts;
    QStringList m_names;
    QString m_label;
    QString m_description;
    bool m_even = false;
};

} // namespace keyglide
