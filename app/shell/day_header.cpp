#include "day_header.h"

#include "ui/dates.h"
#include "ui/symbols.h"
#include "ui/tab_order.h"
#include "ui/texts.h"
#include "ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace keyglide {

QList<SpanChoice> spanChoices(int64_t retention) {
    QList<SpanChoice> choices = {{QString::fromLatin1(textKey("today")), 1, 0},
                                 {QString::fromLatin1(textKey("yesterday")), 1, 1}};
    if (retention >= 7) choices.push_back({QString::fromLatin1(textKey("days")), 7, 0});
    if (retention >= 30) choices.push_back({QString::fromLatin1(textKey("days")), 30, 0});
    return choices;
}

QString spanChoiceText(const SpanChoice& choice) {
    if (choice.span == 1) return localized(choice.key);
    return QString::number(choice.span) + u' ' + localized(QStringLiteral("days"));
}

QString spanLabel(history::Date date, int64_t span, history::Date now) {
    if (span != 1) return QString::number(span) + u' ' + localized(QStringLiteral("days"));
    if (history::dayKey(date) == history::dayKey(now)) return localized(QStringLiteral("today"));
    return dateText(date, DateForm::date);
}

bool previousEnabled(history::Date date, int64_t span, int64_t retention, history::Date now) {
    if (span > 1) return false;
    // The oldest day shown is the oldest day kept.
    return history::dayKey(history::addDays(now, 1 - retention)) < history::dayKey(date);
}

bool nextEnabled(history::Date date, int64_t span, history::Date now) {
    if (span > 1) return false;
    return history::dayKey(date) < history::dayKey(now);
}

QString reportIdentity(history::Date date, int64_t span) {
    return QString::fromStdString(history::dayKey(date)) + QString::number(span);
}

namespace {

qint64 msOf(history::Date date) {
    return date.time().time_since_epoch().count();
}

QToolButton* arrow(const QString& symbolName, const QString& key, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setIcon(symbol(symbolName));
    button->setAutoRaise(true);
    button->setToolTip(localized(key));
    button->setAccessibleName(button->toolTip());
    return button;
}

} // namespace

DayHeader::DayHeader(history::Date date, int64_t span, int64_t retention, history::Date now, QWidget* parent)
    : QWidget(parent), m_title(new QLabel(this)), m_span(new QPushButton(this)),
      m_previous(arrow(QStringLiteral("chevron.left"), QStringLiteral("previousDay"), this)),
      m_next(arrow(QStringLiteral("chevron.right"), QStringLiteral("nextDay"), this)) {
    setObjectName(QStringLiteral("dayHeader"));
    auto* row = m_row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_title->setFont(styledFont(m_title->font(), TextStyle::title));
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_span->setObjectName(QStringLiteral("span"));
    m_span->setText(spanLabel(date, span, now));
    m_span->setAccessibleName(m_span->text());
    auto* menu = new QMenu(m_span);
    for (const SpanChoice& choice : spanChoices(retention)) {
        QAction* action = menu->addAction(spanChoiceText(choice));
        connect(action, &QAction::triggered, this, [this, choice, now] {
            emit rangeChosen(msOf(history::addDays(now, -choice.back)), choice.span);
        });
    }
    m_span->setMenu(menu);
    row->addWidget(m_span, 0, Qt::AlignVCenter);

    m_previous->setEnabled(previousEnabled(date, span, retention, now));
    m_next->setEnabled(nextEnabled(date, span, now));
    connect(m_previous, &QToolButton::clicked, this,
            [this, date, span] { emit rangeChosen(msOf(history::addDays(date, -1)), span); });
    connect(m_next, &QToolButton::clicked, this,
            [this, date, span] { emit rangeChosen(msOf(history::addDays(date, 1)), span); });
    row->addWidget(m_previous, 0, Qt::AlignVCenter);
    row->addWidget(m_next, 0, Qt::AlignVCenter);
}

void DayHeader::addControl(QWidget* control) {
    // After the title and its stretch, and so in the Tab order: made after the header's own
    // buttons, it would be reached after them.
    m_row->insertWidget(2, control, 0, Qt::AlignVCenter);
    orderTabs(this);
}

void DayHeader::setTitle(const QString& key) {
    setLabelText(m_title, localized(key));
}

} // namespace keyglide
