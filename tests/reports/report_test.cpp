// The report view over a monitor of fakes: the chart's pointer and keys, its painting and its
// accessible bars, the popover, and what each page shows.
#include "reports/app_table.h"
#include "reports/report.h"

#include "fixture.h"
#include "history/calendar.h"
#include "history/history.h"
#include "reports/bar_chart.h"
#include "sharing/share_editor.h" // share_result.h needs it whole
#include "sharing/share_result.h"
#include "ui/colors.h"
#include "ui/figure.h"
#include "ui/texts.h"
#include "views.h"

#include <qt_support.h>

#include <QAccessible>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

using namespace keyglide;

namespace {

class ReportTest : public test::MonitorTest {
public:
    ReportTest() {
        setSystemLanguagesForTesting(QStringList{QStringLiteral("en")});
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~ReportTest() override {
        m_report.reset();
        setSystemLanguagesForTesting(std::nullopt);
        QLocale::setDefault(QLocale::system());
    }

    // Stores rows of today (5 March 2024 in Berlin) with the words of each hour, and launches.
    Monitor& launchWith(const std::vector<std::pair<int, int64_t>>& hours, bool split = false) {
        {
            history::History store;
            store.load();
            glide::Rows rows;
            for (const auto& [hour, words] : hours) {
                const auto at = history::atHour(m_fake.clock.now(), hour);
                rows[history::bucketKey(at, split && hour % 2 ? "org.gnome.TextEditor" : "")] =
                    glide::Stats(words, words * 5, words * 6, 120000);
            }
            store.save(rows);
        }
        markStarted();
        Settings().setValue(settings_keys::apps, split);
        return launch();
    }

    Report& report(int64_t span = 1) {
        const auto ms =
            std::chrono::floor<std::chrono::milliseconds>(m_fake.clock.now()).time_since_epoch().count();
        m_report = std::make_unique<Report>(*m_monitor, QDateTime::fromMSecsSinceEpoch(ms), span, nullptr,
                                            shareResults());
        m_report->resize(600, m_report->sizeHint().height());
        m_report->show();
        QCoreApplication::processEvents();
        return *m_report;
    }

    BarChart& chart() { return *m_report->findChild<BarChart*>(QStringLiteral("chart")); }
    QString focusLine() { return m_report->findChild<FigureLabel*>(QStringLiteral("focus"))->text(); }
    void pointAt(int64_t bar) { QTest::mouseMove(&chart(), chart().layout().bar(bar).center().toPoint()); }

    std::unique_ptr<Report> m_report;
};

} // namespace

TEST_F(ReportTest, ThePointerSelectsTheBarUnderItAndLeavingClearsIt) {
    launchWith({{2, 30}, {9, 80}, {14, 200}, {15, 200}});
    Report& r = report();
    EXPECT_EQ(chart().content().focus, 14);
    EXPECT_EQ(focusLine(), r.data().label(14) + QStringLiteral("   ·   200"));

    pointAt(2);
    EXPECT_EQ(r.selected(), 2);
    EXPECT_EQ(chart().content().focus, 2);
    EXPECT_EQ(focusLine(), QStringLiteral("2:00\u202fAM   ·   30"));
    pointAt(3);
    EXPECT_EQ(focusLine(), QStringLiteral("3:00\u202fAM   ·   0"));

    // Off the plot (over the value marks) nothing is selected.
    QTest::mouseMove(&chart(), QPoint(chart().width() - 2, 20));
    EXPECT_EQ(r.selected(), std::nullopt);
    pointAt(9);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chart(), &leave);
    EXPECT_EQ(r.selected(), std::nullopt);
    EXPECT_EQ(chart().content().focus, 14);

    // The arrow keys move on from the focus bar and stop at the ends.
    chart().setFocus();
    QTest::keyClick(&chart(), Qt::Key_Right);
    EXPECT_EQ(r.selected(), 15);
    QTest::keyClick(&chart(), Qt::Key_Left);
    QTest::keyClick(&chart(), Qt::Key_Left);
    EXPECT_EQ(r.selected(), 13);
    QTest::keyClick(&chart(), Qt::Key_End);
    QTest::keyClick(&chart(), Qt::Key_Right);
    EXPECT_EQ(r.selected(), 23);

    // New typing keeps the selection; other days do not.
    const uint64_t revision = m_monitor->rowsRevision();
    type("more words here ");
    m_monitor->refresh();
    QCoreApplication::processEvents();
    ASSERT_NE(m_monitor->rowsRevision(), revision);
    EXPECT_EQ(r.selected(), 23);
    r.setRange(r.date(), 7);
    EXPECT_EQ(r.selected(), std::nullopt);
    EXPECT_EQ(chart().content().bars.size(), 7u);
    EXPECT_EQ(chart().content().focus, 6);
}

// A report on screen keeps a copy of its days' rows and not the monitor's map, so that typing
// changes the published rows in place instead of copying the history.
TEST_F(ReportTest, AReportOnScreenHoldsOnlyItsDaysAndTypingChangesTheRowsInPlace) {
    launchWith({{9, 80}, {14, 200}}, true);
    Report& r = report();
    const glide::Rows* published = &m_monitor->rows();
    m_monitor->setPage(DashboardPage::activity);
    QCoreApplication::processEvents();
    ASSERT_FALSE(r.findChild<AppTable*>()->apps().empty()) << "the application list reads the report";
    const auto* ownRow = &*r.data().scope().begin();
    for (const char* words : {"more words ", "and more "}) {
        type(words);
        m_monitor->refresh();
        QCoreApplication::processEvents();
        EXPECT_EQ(&m_monitor->rows(), published) << "changed in place, not copied";
        EXPECT_EQ(&*r.data().scope().begin(), ownRow) << "and so are the report's own rows";
        EXPECT_EQ(m_monitor->sharedRows().use_count(), 2) << "held by the monitor and this test alone";
        const ReportData fresh(m_monitor->rows(), false, true, r.date(), 1);
        EXPECT_TRUE(std::ranges::equal(r.data().scope(), fresh.scope()));
        EXPECT_EQ(r.data().total(), fresh.total());
        EXPECT_EQ(r.data().apps(), fresh.apps());
    }
}

TEST_F(ReportTest, TheFocusBarIsFullAndTheOthersFaded) {
    ChartContent content;
    content.bars = {5, 10, 3};
    content.labels = {"a", "b", "c"};
    content.axisMarks = {0, 1, 2};
    content.focus = 0;
    const QColor accent(0, 100, 90);
    const QColor background(240, 240, 240);
    QImage image(300, 175, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    {
        QPainter painter(&image);
        paintChart(painter, content, image.size(), QFont(),
                   ChartColors{accent, background, Qt::black, Qt::transparent});
    }
    const ChartLayout layout(content, image.size(), QFont());
    const QColor focus = image.pixelColor(layout.bar(0).center().toPoint());
    const QColor other = image.pixelColor(layout.bar(1).center().toPoint());
    EXPECT_EQ(focus, accent);
    // As the accent at 0.62 opacity over the background: 0.62 × 100 + 0.38 × 240 = 153.2 green.
    EXPECT_EQ(other, QColor(91, 153, 147));
    EXPECT_EQ(image.pixelColor(layout.bar(2).center().toPoint()), other);
    // Bars grow from the same baseline to their value's height.
    EXPECT_DOUBLE_EQ(layout.bar(0).bottom(), layout.bar(1).bottom());
    EXPECT_NEAR(layout.bar(0).height() * 2, layout.bar(1).height(), 0.01);
    EXPECT_EQ(layout.values(), (std::vector<int64_t>{0, 5, 10}));
}

// The rectangles a widget is asked to paint.
class PaintLog : public QObject {
public:
    QList<QRect> rects;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) rects.append(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
};

// While typing, the bar of the hour grows every second: only its slot is painted again, and the
// pixels there are those of a whole new painting.
TEST(ChartPainting, OnlyWhatLooksDifferentIsPaintedAgain) {
    ChartContent content;
    content.bars = {100, 200, 40, 0};
    content.labels = {"a", "b", "c", "d"};
    content.axisMarks = {0, 1, 2, 3};
    content.focus = 3;
    BarChart chart;
    chart.resize(480, 175);
    chart.setContent(content);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    PaintLog log;
    chart.installEventFilter(&log);
    const auto paints = [&](const ChartContent& next) {
        QCoreApplication::processEvents();
        log.rects.clear();
        chart.setContent(next);
        QCoreApplication::processEvents();
        return log.rects;
    };
    EXPECT_TRUE(paints(content).isEmpty()) << "the same content";

    ChartContent grown = content;
    grown.bars[3] = 30; // within the scale up to 200
    const QRect slot =
        ChartLayout(grown, chart.size(), chart.font()).slot(3).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QList<QRect> rects = paints(grown);
    ASSERT_FALSE(rects.isEmpty());
    for (const QRect& rect : rects) EXPECT_TRUE(slot.contains(rect)) << "the grown bar's slot alone";

    ChartContent taller = grown;
    taller.bars[3] = 300; // past the top of the scale: every bar and mark moves
    EXPECT_EQ(paints(taller), QList<QRect>{chart.rect()});
    ChartContent named = taller;
    named.labels[0] = "e";
    EXPECT_EQ(paints(named), QList<QRect>{chart.rect()}) << "another label";

    // Painting the slot over the old chart gives the pixels of the new one painted whole.
    const QColor background(240, 240, 240);
    const ChartColors colors{QColor(0, 100, 90), background, Qt::black, QColor(0, 0, 0, 36)};
    QImage whole(chart.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(background);
    QImage part = whole;
    {
        QPainter painter(&whole);
        paintChart(painter, grown, whole.size(), chart.font(), colors);
    }
    {
        QPainter painter(&part);
        paintChart(painter, content, part.size(), chart.font(), colors);
        painter.setClipRect(slot);
        painter.fillRect(slot, background);
        paintChart(painter, grown, part.size(), chart.font(), colors, slot);
    }
    EXPECT_EQ(part, whole);
}

TEST(ValueMarks, FourStepsOrFewerOfRoundSize) {
    const std::pair<int64_t, std::vector<int64_t>> rows[] = {
        {0, {0}},
        {1, {0, 1}},
        {3, {0, 1, 2, 3}},
        {5, {0, 2, 4, 6}},
        {320, {0, 100, 200, 300, 400}},
        {1570, {0, 500, 1000, 1500, 2000}},
        {2000, {0, 500, 1000, 1500, 2000}},
        {13130, {0, 5000, 10000, 15000}},
    };
    for (const auto& [max, marks] : rows) {
        SCOPED_TRACE(max);
        EXPECT_EQ(valueMarks(max), marks);
    }
}

TEST_F(ReportTest, EachBarIsAnAccessibleItem) {
    launchWith({{9, 80}});
    report();
    QAccessibleInterface* chartItem = QAccessible::queryAccessibleInterface(&chart());
    ASSERT_NE(chartItem, nullptr);
    EXPECT_EQ(chartItem->role(), QAccessible::Chart);
    ASSERT_EQ(chartItem->childCount(), 24);
    QAccessibleInterface* bar = chartItem->child(9);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->text(QAccessible::Name), QStringLiteral("9:00\u202fAM"));
    EXPECT_EQ(bar->text(QAccessible::Value), QStringLiteral("80"));
    EXPECT_TRUE(bar->state().selected);
    EXPECT_FALSE(chartItem->child(8)->state().selected);
    EXPECT_EQ(chartItem->indexOfChild(bar), 9);
    EXPECT_EQ(bar->parent(), chartItem);

    m_report->setRange(m_report->date(), 30);
    EXPECT_EQ(chartItem->childCount(), 30);
    EXPECT_EQ(chartItem->child(29)->text(QAccessible::Name), QStringLiteral("Mar 5"));
    EXPECT_NE(test::named<QToolButton>(*m_report, QStringLiteral("How speed is measured")), nullptr);
}

TEST_F(ReportTest, TheInfoButtonTogglesTheFormula) {
    launchWith({{9, 80}});
    Report& r = report();
    auto* button = test::named<QToolButton>(r, localized("formula"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), localized("formula"));
    auto* popup = r.findChild<FormulaPopup*>();
    button->click();
    EXPECT_TRUE(r.info());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->text(), r.data().formulaText());
    EXPECT_EQ(popup->width(), 340);
    button->click();
    EXPECT_FALSE(r.info());
    EXPECT_FALSE(popup->isVisible());

    // Closed by the toolkit (a click elsewhere, Escape): the report knows.
    button->click();
    popup->close();
    EXPECT_FALSE(r.info());
    button->click();
    r.setRange(r.date(), 7);
    EXPECT_FALSE(r.info());
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(ReportTest, EmptyNoticeAndZeros) {
    launchWith({});
    Report& r = report();
    const auto* notice = test::named<QWidget>(r, localized("empty"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(r.findChild<FigureLabel*>(QStringLiteral("headline"))->text(), QStringLiteral("0"));
    EXPECT_EQ(focusLine(), QStringLiteral("12:00\u202fAM   ·   0"));
    EXPECT_FALSE(r.findChild<QLabel*>(QStringLiteral("more"))->isVisible());
    EXPECT_EQ(r.findChild<QLabel*>(QStringLiteral("summary"))->text(),
              QStringLiteral("0 words   ·   0 active minutes   ·   0 keystrokes"));

    EXPECT_TRUE(r.share() == nullptr || !r.share()->isVisible());

    // The first typing shows up at the next notification, with the hint to type longer and the
    // share button.
    type("hi ");
    m_monitor->refresh();
    QCoreApplication::processEvents();
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(r.findChild<QLabel*>(QStringLiteral("more"))->isVisible());
    ASSERT_NE(r.share(), nullptr);
    EXPECT_TRUE(r.share()->isVisible());
    EXPECT_EQ(r.share()->result().headline, QStringLiteral("1"));
    EXPECT_EQ(r.share()->result().bars.size(), 24);
}

TEST_F(ReportTest, TheApplicationListSortsByTheHeadingPressedAndTheOverviewNamesTheFastest) {
    {
        history::History store;
        store.load();
        const auto at = history::atHour(m_fake.clock.now(), 9);
        store.save({{history::bucketKey(at, "fast"), glide::Stats(10, 500, 520, 60000)},
                    {history::bucketKey(at, "slow"), glide::Stats(90, 450, 600, 120000)}});
    }
    markStarted();
    Settings().setValue(settings_keys::apps, true);
    Monitor& m = launch();
    Report& r = report();
    // fast: 500 × 12 000 / 60 000 = 100 WPM; slow: 450 × 12 000 / 120 000 = 45 WPM.
    auto* extremes = r.findChild<QLabel*>(QStringLiteral("extremes"));
    ASSERT_NE(extremes, nullptr);
    EXPECT_TRUE(extremes->isVisible());
    EXPECT_EQ(extremes->text(), QStringLiteral("Fastest in fast (100 WPM) · slowest in slow (45 WPM)"));

    m.setPage(DashboardPage::activity);
    QCoreApplication::processEvents();
    auto* table = r.findChild<AppTable*>();
    ASSERT_NE(table, nullptr);
    const auto order = [&] {
        std::vector<std::string> names;
        for (const AppSpeed& app : table->apps()) names.push_back(app.app);
        return names;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"slow", "fast"})) << "most words first";
    auto* speed = test::named<QPushButton>(r, QStringLiteral("Sort by WPM"));
    ASSERT_NE(speed, nullptr);
    speed->click();
    EXPECT_EQ(order(), (std::vector<std::string>{"fast", "slow"}));
    speed->click();
    EXPECT_EQ(order(), (std::vector<std::string>{"slow", "fast"})) << "pressed again: the other way round";
    EXPECT_TRUE(speed->text().endsWith(QStringLiteral("▲")));
    EXPECT_EQ(table->chosen(), "slow") << "the chart shows the application typed most in";
    EXPECT_EQ(table->chart()->content().bars[9], 45);

    m.setBreakdown(false);
    m.setPage(DashboardPage::overview);
    QCoreApplication::processEvents();
    EXPECT_FALSE(extremes->isVisible()) << "without the split there are no applications";
}

TEST_F(ReportTest, TheActivityPageListsApplicationsOnlyWithTheSplitOutsideDemoMode) {
    Monitor& m = launchWith({{9, 80}, {10, 12345}, {11, 5}}, true);
    m.setPage(DashboardPage::activity);
    Report& r = report();
    EXPECT_FALSE(r.findChild<QWidget*>(QStringLiteral("overview"))->isVisible());
    EXPECT_TRUE(r.findChild<QWidget*>(QStringLiteral("activity"))->isVisible());
    auto* apps = r.findChild<QWidget*>(QStringLiteral("apps"));
    EXPECT_TRUE(apps->isVisible());
    EXPECT_TRUE(r.findChild<QLabel*>(QStringLiteral("partial"))->isVisible());
    // 425 characters in 4 minutes: 425 × 12 000 / 240 000 = 21 WPM; no corrections in 510 keys.
    for (const char* cell : {"org.gnome.TextEditor, Words 85", "org.gnome.TextEditor, WPM 21",
                             "org.gnome.TextEditor, Corrections per 100 keystrokes 0.0"})
        EXPECT_NE(test::named<QLabel>(r, QString::fromUtf8(cell)), nullptr) << cell;
    EXPECT_NE(test::named<FigureLabel>(r, QStringLiteral("keystrokes 74,580")), nullptr);

    m.setDemo(true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(apps->isVisible());
    EXPECT_NE(test::named<FigureLabel>(r, QStringLiteral("keystrokes 12,480")), nullptr);
    m.setDemo(false);
    m.setBreakdown(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(apps->isVisible());
    m.setPage(DashboardPage::overview);
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.findChild<QWidget*>(QStringLiteral("overview"))->isVisible());
    EXPECT_FALSE(r.findChild<QWidget*>(QStringLiteral("activity"))->isVisible());
}
