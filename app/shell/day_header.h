#pragma once

// The header over the reports: the page's title, the menu of spans (today, yesterday, the last 7
// or 30 days as far as the history reaches) and the previous and next day.

#include "history/calendar.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace keyglide {

// An entry of the span menu: its text key, the days it shows, and how many days before today it
// ends.
struct SpanChoice {
    QString key;
    int64_t span;
    int64_t back;
    bool operator==(const SpanChoice&) const = default;
};
// Today and yesterday always; 7 days when 7 are kept, 30 days when 30 are.
QList<SpanChoice> spanChoices(int64_t retention);
// "today", "yesterday", or the number of days and "days".
QString spanChoiceText(const SpanChoice& choice);

// The menu's label: "today" for today, the abbreviated date for another single day, else the
// number of days and "days".
QString spanLabel(history::Date date, int64_t span, history::Date now);
// One day back, while one day is shown and the day before is still kept.
bool previousEnabled(history::Date date, int64_t span, int64_t retention, history::Date now);
// One day on, while one day before today is shown.
bool nextEnabled(history::Date date, int64_t span, history::Date now);
// The report's identity: the day key and the span. A new identity is a new report.
QString reportIdentity(history::Date date, int64_t span);

class DayHeader : public QWidget {
    Q_OBJECT
public:
    DayHeader(history::Date date, int64_t span, int64_t retention, history::Date now,
              QWidget* parent = nullptr);

    // The title of the page shown: "overview" or "activity".
    void setTitle(const QString& key);
    // A control of the page's own before the span menu (the choice of computers).
    void addControl(QWidget* control);

    QPushButton* spanMenu() const { return m_span; }
    QToolButton* previous() const { return m_previous; }
    QToolButton* next() const { return m_next; }

signals:
    // The user chose other days: a moment of the last day shown (milliseconds since 1970) and
    // the number of days.
    void rangeChosen(qint64 dateMs, qint64 span);

private:
    QHBoxLayout* m_row;
    QLabel* m_title;
    QPushButton* m_span;
    QToolButton* m_previous;
    QToolButton* m_next;
};

} // namespace keyglide
