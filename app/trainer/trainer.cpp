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
#include "ui/layout.h"
#include "ui/metric.h"
#include "ui/segments.h"
#include "ui/tab_order.h"
#include "ui/texts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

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
    QWidget* headerRow = header();
    QWidget* optionRows = options();
    QWidget* best = bestRow();
    m_raceArea = raceArea(content);
    QWidget* tiles = liveTiles();
    m_progress = progressBar(content);
    m_area = new QStackedWidget(content);
    m_area->addWidget(practiceArea());
    m_result = new ResultView(m_area);
    m_area->addWidget(m_result);
    QWidget* buttonRow = buttons();
    m_panel = new TrainerPanel(content);

    // One column, centred, never wider than it reads well.
    auto* holder = new QWidget(content);
    holder->setMaximumWidth(columnWidth);
    Column{headerRow, optionRows, best,     m_raceArea, tiles,    m_progress,
           m_area,    buttonRow,  Space{6}, m_panel,    Stretch{}}
        .spacing(14)
        .margins(0)
        .attachTo(holder);
    // The column takes the width up to its maximum; what is left is shared on both sides.
    Row{Stretch{}, {holder, 1000}, Stretch{}}.margins(24, 20, 24, 24).attachTo(content);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("trainerScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No stop of its own for Tab: its controls are the stops, and it scrolls to the one in focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidget(content);
    Column{m_scroll}.margins(0).attachTo(this);

    connectControls();
    m_pulse.setInterval(200);
    connect(&m_pulse, &QTimer::timeout, this, &Trainer::pulse);
    connect(&m_settings, &Settings::changed, this, &Trainer::storedLogChanged);

    applyColors();
    m_state->begin(true);
    refresh();
}

Trainer::~Trainer() = default;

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
