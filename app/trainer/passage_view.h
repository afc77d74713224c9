#pragma once

#include "trainer_state.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

namespace keyglide {

// The colours of the passage's characters, by their style.
struct PassageColors {
    QColor wrong, right, cursor, pending, underline;
};
PassageColors passageColors(const QPalette& palette);

// The passage as the user types it: at most four lines from the one before the cursor, each
// character coloured by its mark, in a monospaced font of 22 points that shrinks to 70 % to fit
// the width. A click asks for the keyboard focus.
class PassageView : public QWidget {
    Q_OBJECT
public:
    explicit PassageView(QWidget* parent = nullptr);

    // A new passage and its lines, in the language with code `language` (its Han forms); the
    // characters are split once here, not on every repaint.
    void setPassage(const std::string& passage, const Chunks& chunks, const QString& language);
    // The marks of the test; repaints only when they moved.
    void setMarks(const std::vector<bool>& marks);

    // What the four lines show now, as text (for assistive technology and tests).
    QStringList shownText() const;
    // The font's scale for the current width: 1, down to 0.7.
    qreal scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Characters of one line side by side in one style.
    struct Run {
        QString text;
        CharacterStyle style;
    };
    std::vector<Run> runs(size_t line) const;
    static qreal lineWidth(const std::vector<Run>& runs, const QFont& font, const QFont& bold);
    QFont baseFont() const;
    void updateAccessible();

    QString m_language;
    QStringList m_characters; // one grapheme cluster each
    Chunks m_chunks;
    std::vector<bool> m_marks;
    ShownLines m_shown;
};

} // namespace keyglide
