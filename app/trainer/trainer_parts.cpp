// The rows the trainer's page is built of, each with its controls; the page lays them out in one
// column and connects them (trainer.cpp).
#include "trainer.h"

#include "passage_view.h"
#include "practice_input.h"
#include "race_bars.h"
#include "trainer_symbols.h"
#include "ui/figure.h"
#include "ui/layout.h"
#include "ui/metric.h"
#include "ui/segments.h"
#include "ui/texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

namespace keyglide {

namespace {

// Clicks on a widget that is no button.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> clicked)
        : QObject(parent), m_clicked(std::move(clicked)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_clicked();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_clicked;
};

// A control named `name`, its accessible name its text.
template <typename Control> Control* named(Control* control, const QString& name) {
    control->setObjectName(name);
    control->setAccessibleName(control->text());
    return control;
}

} // namespace

QWidget* Trainer::header() {
    auto* row = new QWidget;
    m_title = named(new QLabel(localized(QStringLiteral("trainer")), row), QStringLiteral("practiceHeading"));
    QFont title = m_title->font();
    title.setPixelSize(26);
    title.setBold(true);
    m_title->setFont(title);
    m_daily = named(new QPushButton(localized(QStringLiteral("dailyRun")), row), QStringLiteral("dailyRun"));
    m_daily->setCheckable(true);
    m_language = new QComboBox(row);
    m_language->setObjectName(QStringLiteral("testLanguage"));
    for (const QString& name : languageNames) m_language->addItem(name);
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Row{m_title, Stretch{}, m_daily, m_language}.margins(0).attachTo(row);
    return row;
}

// The test's kind, length and marks, or in the daily run its rule and whether today's counted.
QWidget* Trainer::options() {
    auto* stack = new QWidget;

    m_testOptions = new QWidget(stack);
    m_kind = new Segments(QStringLiteral("kind"), m_testOptions);
    m_kind->setSegments({localized(QStringLiteral("timed")), localized(QStringLiteral("wordTest"))}, 0);
    m_lengths = new Segments(QStringLiteral("length"), m_testOptions);
    m_lengths->setMaximumWidth(210);
    m_marks =
        named(new QCheckBox(localized(QStringLiteral("marks")), m_testOptions), QStringLiteral("marks"));
    Row{m_kind, {m_lengths, 1}, m_marks, Stretch{0}}.spacing(12).margins(0).attachTo(m_testOptions);

    m_dailyOptions = new QWidget(stack);
    auto* text = named(new QLabel(dailyText(), m_dailyOptions), QStringLiteral("dailyRule"));
    m_dailyDone = new QLabel(m_dailyOptions);
    m_dailyDone->setObjectName(QStringLiteral("dailyCredited"));
    m_dailyDone->setAccessibleName(QStringLiteral("✓"));
    Row{text, m_dailyDone, Stretch{}}.spacing(6).margins(0).attachTo(m_dailyOptions);

    Column{m_testOptions, m_dailyOptions}.margins(0).attachTo(stack);
    return stack;
}

QWidget* Trainer::bestRow() {
    auto* row = new QWidget;
    m_best = new SymbolLabel(QStringLiteral("trophy"), row);
    m_best->setObjectName(QStringLiteral("best"));
    m_race = named(new QCheckBox(localized(QStringLiteral("raceBest")), row), QStringLiteral("raceBest"));
    Row{m_best, Stretch{}, m_race}.margins(0).attachTo(row);
    return row;
}

// The race against the best: the two bars and their caption.
QWidget* Trainer::raceArea(QWidget* parent) {
    auto* area = new QWidget(parent);
    m_raceBars = new RaceBars(area);
    m_raceCaption = new FigureLabel(area);
    m_raceCaption->setObjectName(QStringLiteral("raceCaption"));
    QFont caption = m_raceCaption->font();
    caption.setPixelSize(11);
    m_raceCaption->setFont(caption);
    Column{m_raceBars, m_raceCaption}.spacing(6).margins(0).attachTo(area);
    return area;
}

QWidget* Trainer::liveTiles() {
    auto* row = new QWidget;
    m_liveRow = row;
    m_speed = new Metric(QStringLiteral("WPM"), QString(), row);
    m_accuracy = new Metric(QStringLiteral("accuracy"), QString(), row);
    m_remaining = new Metric(QStringLiteral("remaining"), QString(), row);
    m_words = new Metric(QStringLiteral("words"), QString(), row);
    m_speed->setObjectName(QStringLiteral("liveSpeed"));
    m_accuracy->setObjectName(QStringLiteral("liveAccuracy"));
    m_remaining->setObjectName(QStringLiteral("liveRemaining"));
    m_words->setObjectName(QStringLiteral("liveWords"));
    Row{m_speed, m_accuracy, m_remaining, m_words}.spacing(16).margins(0).attachTo(row);
    return row;
}

// The time or the words left, as a thin bar.
QProgressBar* Trainer::progressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("progress"));
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setAccessibleName(localized(QStringLiteral("remaining")));
    return bar;
}

QWidget* Trainer::practiceArea() {
    m_practice = new QWidget;
    m_practice->setObjectName(QStringLiteral("practiceArea"));
    m_passage = new PassageView(m_practice);
    m_passage->setAccessibleName(localized(QStringLiteral("focusPractice")));
    m_hint = new SymbolLabel(QStringLiteral("keyboard"), m_practice);
    m_hint->setObjectName(QStringLiteral("practiceHint"));
    m_hint->setCursor(Qt::PointingHandCursor);
    m_hint->installEventFilter(new ClickFilter(m_hint, [this] { requestFocus(); }));
    m_input = new PracticeInput(m_practice);
    Column{m_passage, Row{m_hint, m_input, Stretch{}}.spacing(10)}.spacing(10).margins(0).attachTo(
        m_practice);
    return m_practice;
}

// Again, a new test and the shortcut's hint; Ctrl+R runs the test again, Ctrl+Shift+N a new one.
QWidget* Trainer::buttons() {
    auto* row = new QWidget;
    m_again = named(new QPushButton(localized(QStringLiteral("again")), row), QStringLiteral("again"));
    m_newTest = named(new QPushButton(localized(QStringLiteral("newTest")), row), QStringLiteral("newTest"));
    m_newTest->setDefault(true);
    m_shortcutHint =
        named(new QLabel(QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText), row),
              QStringLiteral("shortcutHint"));
    Row{m_again, m_newTest, m_shortcutHint, Stretch{}}.spacing(10).margins(0).attachTo(row);

    auto* restart = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
    restart->setContext(Qt::WidgetWithChildrenShortcut);
    connect(restart, &QShortcut::activated, m_again, &QPushButton::click);
    auto* fresh = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), this);
    fresh->setContext(Qt::WidgetWithChildrenShortcut);
    connect(fresh, &QShortcut::activated, this, [this] {
        if (m_newTest->isVisible()) m_newTest->click();
    });
    return row;
}

} // namespace keyglide
