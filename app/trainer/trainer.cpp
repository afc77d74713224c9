#include "trainer.h"

#include "ui/view_parts.h"

#include "passage_view.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "practice_input.h"
#include "race_bars.h"
#include "result_view.h"
#include "trainer_panel.h"
#include "trainer_symbols.h"
#include "ui/colors.h"
#include "ui/figure.h"
#include "ui/format.h"
#include "ui/metric.h"
#include "ui/segments.h"
#include "ui/tab_order.h"
#include "ui/texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace keyglide {

namespace {

constexpr int columnWidth = 760;

int languageIndex(const QString& code) {
    const auto found = std::find(supportedLanguages.begin(), supportedLanguages.end(), code);
    return found == supportedLanguages.end() ? 0 : int(found - supportedLanguages.begin());
}

int lengthIndex(const TrainerState& state) {
    const auto& choices = lengthChoices(state.timed());
    const auto found = std::find(choices.begin(), choices.end(), state.length());
    return found == choices.end() ? -1 : int(found - choices.begin());
}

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

} // namespace

int keptScroll(int value, int height, int top, int bottom) {
    if (top < value) return top;
    if (bottom > value + height) return std::min(top, bottom - height);
    return value;
}

Trainer::Trainer(Settings& settings, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName(QStringLiteral("trainer"));
    m_state = std::make_unique<TrainerState>(settings, clock, languageIndex(currentLanguage()));

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("trainerContent"));
    auto* column = new QVBoxLayout;
    column->setSpacing(14);
    column->addWidget(header());
    column->addWidget(options());
    column->addWidget(bestRow());
    m_raceArea = new QWidget(content);
    {
        auto* race = new QVBoxLayout(m_raceArea);
        race->setContentsMargins(0, 0, 0, 0);
        race->setSpacing(6);
        m_raceBars = new RaceBars(m_raceArea);
        m_raceCaption = new FigureLabel(m_raceArea);
        m_raceCaption->setObjectName(QStringLiteral("raceCaption"));
        QFont caption = m_raceCaption->font();
        caption.setPixelSize(11);
        m_raceCaption->setFont(caption);
        race->addWidget(m_raceBars);
        race->addWidget(m_raceCaption);
    }
    column->addWidget(m_raceArea);
    column->addWidget(liveTiles());
    m_progress = new QProgressBar(content);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setAccessibleName(localized(QStringLiteral("remaining")));
    column->addWidget(m_progress);
    m_area = new QStackedWidget(content);
    m_area->addWidget(practiceArea());
    m_result = new ResultView(m_area);
    m_area->addWidget(m_result);
    column->addWidget(m_area);
    column->addWidget(buttons());
    column->addSpacing(6);
    m_panel = new TrainerPanel(content);
    column->addWidget(m_panel);
    column->addStretch(1);

    // One column, centred, never wider than it reads well.
    auto* centred = new QHBoxLayout(content);
    centred->setContentsMargins(24, 20, 24, 24);
    auto* holder = new QWidget(content);
    holder->setLayout(column);
    column->setContentsMargins(0, 0, 0, 0);
    holder->setMaximumWidth(columnWidth);
    // The column takes the width up to its maximum; what is left is shared on both sides.
    centred->addStretch(1);
    centred->addWidget(holder, 1000);
    centred->addStretch(1);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("trainerScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No stop of its own for Tab: its controls are the stops, and it scrolls to the one in focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(content);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_scroll);

    connectControls();
    m_pulse.setInterval(200);
    connect(&m_pulse, &QTimer::timeout, this, &Trainer::pulse);
    connect(&m_settings, &Settings::changed, this, &Trainer::storedLogChanged);

    applyColors();
    m_state->begin(true);
    refresh();
}

Trainer::~Trainer() = default;

QWidget* Trainer::header() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_title = new QLabel(localized(QStringLiteral("trainer")), row);
    m_title->setObjectName(QStringLiteral("practiceHeading"));
    m_title->setAccessibleName(m_title->text());
    QFont title = m_title->font();
    title.setPixelSize(26);
    title.setBold(true);
    m_title->setFont(title);
    m_daily = new QPushButton(localized(QStringLiteral("dailyRun")), row);
    m_daily->setObjectName(QStringLiteral("dailyRun"));
    m_daily->setAccessibleName(m_daily->text());
    m_daily->setCheckable(true);
    m_language = new QComboBox(row);
    m_language->setObjectName(QStringLiteral("testLanguage"));
    for (const QString& name : languageNames) m_language->addItem(name);
    m_language->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(m_title);
    layout->addStretch(1);
    layout->addWidget(m_daily);
    layout->addWidget(m_language);
    return row;
}

QWidget* Trainer::options() {
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);

    m_testOptions = new QWidget(stack);
    auto* test = new QHBoxLayout(m_testOptions);
    test->setContentsMargins(0, 0, 0, 0);
    test->setSpacing(12);
    m_kind = new Segments(QStringLiteral("kind"), m_testOptions);
    m_kind->setSegments({localized(QStringLiteral("timed")), localized(QStringLiteral("wordTest"))}, 0);
    m_lengths = new Segments(QStringLiteral("length"), m_testOptions);
    m_lengths->setMaximumWidth(210);
    m_marks = new QCheckBox(localized(QStringLiteral("marks")), m_testOptions);
    m_marks->setObjectName(QStringLiteral("marks"));
    m_marks->setAccessibleName(m_marks->text());
    test->addWidget(m_kind);
    test->addWidget(m_lengths, 1);
    test->addWidget(m_marks);
    test->addStretch(0);

    m_dailyOptions = new QWidget(stack);
    auto* daily = new QHBoxLayout(m_dailyOptions);
    daily->setContentsMargins(0, 0, 0, 0);
    daily->setSpacing(6);
    auto* text = new QLabel(dailyText(), m_dailyOptions);
    text->setObjectName(QStringLiteral("dailyRule"));
    text->setAccessibleName(text->text());
    m_dailyDone = new QLabel(m_dailyOptions);
    m_dailyDone->setObjectName(QStringLiteral("dailyCredited"));
    m_dailyDone->setAccessibleName(QStringLiteral("✓"));
    daily->addWidget(text);
    daily->addWidget(m_dailyDone);
    daily->addStretch(1);

    layout->addWidget(m_testOptions);
    layout->addWidget(m_dailyOptions);
    return stack;
}

QWidget* Trainer::bestRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    m_best = new SymbolLabel(QStringLiteral("trophy"), row);
    m_best->setObjectName(QStringLiteral("best"));
    m_race = new QCheckBox(localized(QStringLiteral("raceBest")), row);
    m_race->setObjectName(QStringLiteral("raceBest"));
    m_race->setAccessibleName(m_race->text());
    layout->addWidget(m_best);
    layout->addStretch(1);
    layout->addWidget(m_race);
    return row;
}

QWidget* Trainer::liveTiles() {
    auto* row = new QWidget;
    m_liveRow = row;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_speed = new Metric(QStringLiteral("WPM"), QString(), row);
    m_accuracy = new Metric(QStringLiteral("accuracy"), QString(), row);
    m_remaining = new Metric(QStringLiteral("remaining"), QString(), row);
    m_words = new Metric(QStringLiteral("words"), QString(), row);
    m_speed->setObjectName(QStringLiteral("liveSpeed"));
    m_accuracy->setObjectName(QStringLiteral("liveAccuracy"));
    m_remaining->setObjectName(QStringLiteral("liveRemaining"));
    m_words->setObjectName(QStringLiteral("liveWords"));
    layout->addWidget(m_speed);
    layout->addWidget(m_accuracy);
    layout->addWidget(m_remaining);
    layout->addWidget(m_words);
    return row;
}

QWidget* Trainer::practiceArea() {
    m_practice = new QWidget;
    m_practice->setObjectName(QStringLiteral("practiceArea"));
    auto* column = new QVBoxLayout(m_practice);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    m_passage = new PassageView(m_practice);
    m_passage->setAccessibleName(localized(QStringLiteral("focusPractice")));
    m_hint = new SymbolLabel(QStringLiteral("keyboard"), m_practice);
    m_hint->setObjectName(QStringLiteral("practiceHint"));
    m_hint->setCursor(Qt::PointingHandCursor);
    m_hint->installEventFilter(new ClickFilter(m_hint, [this] { requestFocus(); }));
    m_input = new PracticeInput(m_practice);
    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(10);
    hintRow->addWidget(m_hint);
    hintRow->addWidget(m_input);
    hintRow->addStretch(1);
    column->addWidget(m_passage);
    column->addLayout(hintRow);
    return m_practice;
}

QWidget* Trainer::buttons() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_again = new QPushButton(localized(QStringLiteral("again")), row);
    m_again->setObjectName(QStringLiteral("again"));
    m_again->setAccessibleName(m_again->text());
    m_newTest = new QPushButton(localized(QStringLiteral("newTest")), row);
    m_newTest->setObjectName(QStringLiteral("newTest"));
    m_newTest->setAccessibleName(m_newTest->text());
    m_newTest->setDefault(true);
    m_shortcutHint = new QLabel(QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText), row);
    m_shortcutHint->setObjectName(QStringLiteral("shortcutHint"));
    m_shortcutHint->setAccessibleName(m_shortcutHint->text());
    layout->addWidget(m_again);
    layout->addWidget(m_newTest);
    layout->addWidget(m_shortcutHint);
    layout->addStretch(1);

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

void Trainer::connectControls() {
    connect(m_daily, &QPushButton::toggled, this, [this](bool on) {
        m_state->setDaily(on);
        refresh();
    });
    connect(m_language, &QComboBox::activated, this, [this](int index) {
        m_state->setLang(index);
        refresh();
    });
    connect(m_kind, &Segments::chosen, this, [this](int index) {
        m_state->setTimed(index == 0);
        refresh();
    });
    connect(m_lengths, &Segments::chosen, this, [this](int index) {
        const auto& choices = lengthChoices(m_state->timed());
        if (index >= 0 && index < int(choices.size())) m_state->setLength(choices[size_t(index)]);
        refresh();
    });
    connect(m_marks, &QCheckBox::toggled, this, [this](bool on) {
        m_state->setPunctuation(on);
        refresh();
    });
    connect(m_race, &QCheckBox::toggled, this, [this](bool on) {
        m_state->setRace(on);
        refresh();
    });
    connect(m_passage, &PassageView::clicked, this, &Trainer::requestFocus);
    connect(m_again, &QPushButton::clicked, this, [this] {
        m_state->begin(false);
        refresh();
    });
    connect(m_newTest, &QPushButton::clicked, this, [this] {
        m_state->begin(true);
        refresh();
    });
    connect(m_panel, &TrainerPanel::clearRequested, this, [this] {
        m_state->setConfirmClear(true);
        refresh();
    });
    connect(m_panel, &TrainerPanel::clearConfirmed, this, [this] {
        m_state->clearLog();
        refresh();
    });
    connect(m_panel, &TrainerPanel::clearDismissed, this, [this] {
        m_state->setConfirmClear(false);
        refresh();
    });
}

void Trainer::refresh() {
    const TrainerState& s = *m_state;
    const glide::Practice& test = s.test();

    {
        const QSignalBlocker quiet(m_daily);
        m_daily->setChecked(s.daily());
    }
    m_language->setCurrentIndex(s.lang());
    // No label beside it: it is announced by what it shows, as Qt does for such a box.
    if (m_language->accessibleName() != m_language->currentText())
        m_language->setAccessibleName(m_language->currentText());

    m_testOptions->setVisible(!s.daily());
    m_dailyOptions->setVisible(s.daily());
    m_dailyDone->setVisible(s.dailyDone());
    m_kind->setSegments(m_kind->texts(), s.timed() ? 0 : 1);
    m_lengths->setSegments(lengthLabels(s.timed()), lengthIndex(s));
    {
        const QSignalBlocker quiet(m_marks);
        m_marks->setChecked(s.punctuation());
    }

    m_best->setText(bestText(s));
    {
        const QSignalBlocker quiet(m_race);
        m_race->setChecked(s.race());
    }
    m_race->setEnabled(s.pace() > 0);
    const std::optional<Race> race = s.raceNow();
    m_raceArea->setVisible(race.has_value());
    if (race) {
        m_raceBars->setValues(race->user, race->best);
        m_raceCaption->setText(raceCaption(s));
        m_raceBars->setAccessibleName(m_raceCaption->text());
    }

    m_speed->setValue(speedTileText(s));
    m_accuracy->setValue(accuracyTileText(s));
    m_remaining->setVisible(s.countsDown());
    m_words->setVisible(!s.countsDown());
    (s.countsDown() ? m_remaining : m_words)->setValue(countTileText(s));
    m_progress->setValue(int(std::lround(s.progress() * 1000)));

    if (s.passage() != m_shownPassage || s.chunks() != m_shownChunks) {
        m_shownPassage = s.passage();
        m_shownChunks = s.chunks();
        m_passage->setPassage(m_shownPassage, m_shownChunks, supportedLanguages[size_t(s.lang())]);
    }
    m_passage->setMarks(test.marks());
    // The input goes with the passage: its focus passes to Again rather than to whatever Qt finds
    // next (and scrolls to) further down.
    if (test.finished() && m_input->hasFocus()) m_again->setFocus(Qt::OtherFocusReason);
    m_area->setCurrentWidget(test.finished() ? static_cast<QWidget*>(m_result) : m_practice);
    if (test.finished()) {
        m_result->refresh(s);
        if (!m_resultShown) m_result->setSnapshot(trainerSnapshot(s));
    }
    // A new test or its end brings the live figures and the passage (or the result) into view.
    const bool keep = s.focus() != m_keptFocus || (test.finished() && !m_resultShown);
    m_keptFocus = s.focus();
    m_resultShown = test.finished();
    refreshInput();

    m_newTest->setVisible(!s.daily());
    m_panel->refresh(s);
    orderTabs(m_scroll->widget());
    if (keep) QTimer::singleShot(0, this, &Trainer::keepFiguresInView);
}

void Trainer::keepFiguresInView() {
    QWidget* content = m_scroll->widget();
    if (!content || !isVisible()) return;
    content->layout()->activate();
    QWidget* first = m_raceArea->isVisible() ? m_raceArea : m_liveRow;
    const int top = first->mapTo(content, QPoint(0, 0)).y() - 8;
    const int bottom = m_area->mapTo(content, QPoint(0, m_area->height())).y() + 8;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(keptScroll(bar->value(), m_scroll->viewport()->height(), std::max(0, top), bottom));
}

void Trainer::refreshInput() {
    const TrainerState& s = *m_state;
    m_hint->setText(
        localized(s.typing() ? QStringLiteral("beginPractice") : QStringLiteral("focusPractice")));
    m_hint->setColor(s.typing() ? accent(palette()) : secondaryText(palette()));
    if (s.test().finished()) return;
    m_input->refresh(Entry{
        s.focus(),
        [this](const QString& text) {
            m_state->typed(text.toStdString());
            refresh();
        },
        [this] {
            m_state->erased();
            refresh();
        },
        [this](bool on) {
            m_state->setTyping(on);
            refreshInput();
        },
    });
}

void Trainer::pulse() {
    if (m_state->beat()) refresh();
}

void Trainer::requestFocus() {
    m_state->requestFocus();
    refreshInput();
}

void Trainer::storedLogChanged(const QString& key) {
    if (key != QString::fromStdString(glide::TrainingLog::key) || m_settings.contains(key)) return;
    m_state->forgetLog();
    refresh();
}

void Trainer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Moving the page into the window keeps its Tab order only in part.
    orderTabs(m_scroll->widget());
    if (m_hidden) {
        m_hidden = false;
        m_state->begin(true);
        refresh();
    }
    m_pulse.start();
}

void Trainer::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) {
        m_hidden = true;
        m_pulse.stop();
    }
}

void Trainer::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyColors();
    QWidget::changeEvent(event);
}

void Trainer::applyColors() {
    const QColor tint = accent(palette());
    const QColor secondary = secondaryText(palette());
    m_best->setSymbolColor(tint);
    m_dailyDone->setPixmap(
        trainerSymbol(QStringLiteral("checkmark.seal.fill"), 16, tint, devicePixelRatioF()));
    setTextColor(m_raceCaption, secondary);
    setTextColor(m_shortcutHint, secondary);
    QPalette bar = m_progress->palette();
    bar.setColor(QPalette::Highlight, tint);
    m_progress->setPalette(bar);
    if (m_state) refreshInput();
}

} // namespace keyglide
