#pragma once

#include <QButtonGroup>
#include <QString>
#include <QStringList>
#include <QWidget>

class QToolButton;

namespace keyglide {

// A segmented choice: a row of joined buttons of which one is chosen.
class Segments : public QWidget {
    Q_OBJECT
public:
    Segments(const QString& objectName, QWidget* parent = nullptr);

    // Replaces the segments (only when the texts differ) and chooses `index` without a signal.
    void setSegments(const QStringList& texts, int index);
    int index() const;
    QStringList texts() const { return m_texts; }
    QToolButton* button(int index) const;

signals:
    void chosen(int index);

private:
    QButtonGroup m_group;
    QStringList m_texts;
};

} // namespace keyglide
