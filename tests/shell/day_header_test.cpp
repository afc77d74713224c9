// The header over the reports: the span menu's entries for each retention, the arrows' enabling
// at the oldest kept day and at today, the menu's label, and what the controls choose.

#include "shell/day_header.h"

#include "fixture.h"
#include "ui/dates.h"
#include "ui/texts.h"

#include <qt_support.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace keyglide;
using history::addDays;
using history::dayKey;

namespace {

class DayHeaderTest : public test::MonitorTest {};

history::Date dateOf(const QVariant& ms) {
    return std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms.toLongLong()));
}

TEST_F(DayHeaderTest, TheSpanMenuOffersWhatTheHistoryKeeps) {
    struct Row {
        int64_t retention;
        QList<int64_t> spans;
    };
    const Row rows[] = {{7, {1, 1, 7}}, {30, {1, 1, 7, 30}}, {90, {1, 1, 7, 30}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.retention);
        QList<int64_t> spans;
        for (const SpanChoice& choice : spanChoices(row.retention)) spans << choice.span;
        EXPECT_EQ(spans, row.spans);
        EXPECT_EQ(spanChoices(row.retention)[1], (SpanChoice{"yesterday", 1, 1}));
    }
    EXPECT_EQ(spanChoiceText({"days", 7, 0}), "7 " + localized("days"));
    EXPECT_EQ(spanChoiceText({"today", 1, 0}), localized("today"));
}

TEST_F(DayHeaderTest, TheArrowsStopAtTheOldestKeptDayAndAtToday) {
    const history::Date now = m_fake.clock.now();
    struct Row {
        const char* name;
        int64_t back, span, retention;
        bool previous, next;
    };
    const Row rows[] = {
        {"today", 0, 1, 90, true, false},
        {"yesterday", 1, 1, 90, true, true},
        {"six days back with 7 kept: the oldest", 6, 1, 7, false, true},
        {"five days back with 7 kept", 5, 1, 7, true, true},
        {"the last 7 days", 0, 7, 90, false, false},
        {"the last 30 days", 0, 30, 30, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const history::Date date = addDays(now, -row.back);
        EXPECT_EQ(previousEnabled(date, row.span, row.retention, now), row.previous);
        EXPECT_EQ(nextEnabled(date, row.span, now), row.next);
    }
}

TEST_F(DayHeaderTest, TheLabelAndTheIdentity) {
    const history::Date now = m_fake.clock.now();
    EXPECT_EQ(spanLabel(now, 1, now), localized("today"));
    EXPECT_EQ(spanLabel(addDays(now, -1), 1, now), dateText(addDays(now, -1), DateForm::date));
    EXPECT_EQ(spanLabel(now, 30, now), "30 " + localized("days"));
    EXPECT_EQ(reportIdentity(now, 7), QString::fromStdString(dayKey(now)) + "7");
    EXPECT_NE(reportIdentity(now, 7), reportIdentity(addDays(now, -1), 7));
}

TEST_F(DayHeaderTest, NextLeadsToTodayAndTheSevenDayEntryEndsToday) {
    const history::Date now = m_fake.clock.now();
    const history::Date old = addDays(now, -10);
    DayHeader header(addDays(now, -1), 1, 90, now);
    QSignalSpy chosen(&header, &DayHeader::rangeChosen);
    ASSERT_TRUE(header.next()->isEnabled());
    EXPECT_EQ(header.next()->accessibleName(), localized("nextDay"));
    header.next()->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(dayKey(dateOf(chosen[0][0])), dayKey(now));
    EXPECT_EQ(chosen[0][1].toLongLong(), 1);

    DayHeader back(old, 1, 90, now);
    QSignalSpy fromOld(&back, &DayHeader::rangeChosen);
    const QList<QAction*> entries = back.spanMenu()->menu()->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[2]->text(), "7 " + localized("days"));
    entries[2]->trigger();
    ASSERT_EQ(fromOld.count(), 1);
    EXPECT_EQ(dayKey(dateOf(fromOld[0][0])), dayKey(now)) << "the last seven days up to today";
    EXPECT_EQ(fromOld[0][1].toLongLong(), 7);
    DayHeader week(now, 7, 90, now);
    EXPECT_FALSE(week.previous()->isEnabled());
    EXPECT_FALSE(week.next()->isEnabled());
    EXPECT_EQ(week.spanMenu()->text(), "7 " + localized("days"));
}

} // namespace

// A control added to the header (the choice of computers) stands before the span menu and the
// arrows, and Tab reaches it there, not after them as the order it was made in would have it.
TEST_F(DayHeaderTest, AnAddedControlIsReachedByTabWhereItStands) {
    const history::Date now = m_fake.clock.now();
    // As on the dashboard: something before the header, the header with its control, then the page.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* header = new DayHeader(addDays(now, -1), 1, 90, now, &window);
    auto* control = new QWidget(header);
    auto* row = new QHBoxLayout(control);
    auto* one = new QPushButton(QStringLiteral("one"), control);
    auto* two = new QPushButton(QStringLiteral("two"), control);
    row->addWidget(one);
    row->addWidget(two);
    header->addControl(control);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    for (QWidget* w :
         {static_cast<QWidget*>(before), static_cast<QWidget*>(header), static_cast<QWidget*>(after)})
        column->addWidget(w);
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus(Qt::TabFocusReason);
    QList<QWidget*> reached{QApplication::focusWidget()};
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    auto* span = header->findChild<QPushButton*>(QStringLiteral("span"));
    const QList<QToolButton*> arrows = header->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    EXPECT_EQ(reached, (QList<QWidget*>{before, one, two, span, arrows[0], arrows[1], after}));
}
