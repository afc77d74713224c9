#pragma once

#include "trainer_state.h"
#include "trainer_texts.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace keyglide {

class Clock;
class Metric;
class PassageView;
class PracticeInput;
class RaceBars;
class ResultView;
class Segments;
class Settings;
class SymbolLabel;
class TrainerPanel;

// The scroll position that shows the rows from `top` to `bottom` of a page in a view `height`
// high, scrolled to `value` now: unchanged when they are in view; `top` wins when they do not fit.
int keptScroll(int value, int height, int top, int bottom);

// The typing-trainer page: tests over generated passages with the live figures, the race
// against the best, the result with its badges, and the side panel with level, streak, badges and
// scores. The training log is read from and written to `settings`; when it is deleted elsewhere
// (the monitor's wipe) the page starts over with an empty one.
class Trainer : public QWidget {
    Q_OBJECT
public:
    // `clock` gives the monotonic time of typing and the wall clock's day; it and `settings` must
    // outlive the page.
    Trainer(Settings& settings, const Clock& clock, QWidget* parent = nullptr);
    ~Trainer() override;

    // Sets every area from the state.
    void refresh();

    TrainerState& state() { return *m_state; }
    PassageView* passage() const { return m_passage; }
    PracticeInput* input() const { return m_input; }
    ResultView* result() const { return m_result; }
    TrainerPanel* panel() const { return m_panel; }
    RaceBars* raceBars() const { return m_raceBars; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* header();
    QWidget* options();
    QWidget* bestRow();
    QWidget* raceArea(QWidget* parent);
    QWidget* liveTiles();
    QProgressBar* progressBar(QWidget* parent);
    QWidget* practiceArea();
    QWidget* buttons();
    void connectControls();
    void pulse();
    void requestFocus();
    void storedLogChanged(const QString& key);
    void applyColors();
    void refreshInput();
    void keepFiguresInView();

    Settings& m_settings;
    std::unique_ptr<TrainerState> m_state;
    QTimer m_pulse;
    bool m_hidden = false;      // hidden after being shown: the next show begins afresh
    bool m_resultShown = false; // the result of the finished test is shown, with its snapshot
    int64_t m_keptFocus = -1;   // the focus request the figures were last brought into view for

    QScrollArea* m_scroll = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_daily = nullptr;
    QComboBox* m_language = nullptr;
    QWidget* m_testOptions = nullptr;
    QWidget* m_dailyOptions = nullptr;
    QLabel* m_dailyDone = nullptr;
    Segments* m_kind = nullptr;
    Segments* m_lengths = nullptr;
    QCheckBox* m_marks = nullptr;
    SymbolLabel* m_best = nullptr;
    QCheckBox* m_race = nullptr;
    QWidget* m_raceArea = nullptr;
    RaceBars* m_raceBars = nullptr;
    QLabel* m_raceCaption = nullptr;
    QWidget* m_liveRow = nullptr;
    Metric* m_speed = nullptr;
    Metric* m_accuracy = nullptr;
    Metric* m_remaining = nullptr;
    Metric* m_words = nullptr;
    QProgressBar* m_progress = nullptr;
    QStackedWidget* m_area = nullptr;
    QWidget* m_practice = nullptr;
    PassageView* m_passage = nullptr;
    SymbolLabel* m_hint = nullptr;
    PracticeInput* m_input = nullptr;
    ResultView* m_result = nullptr;
    QPushButton* m_again = nullptr;
    QPushButton* m_newTest = nullptr;
    QLabel* m_shortcutHint = nullptr;
    TrainerPanel* m_panel = nullptr;

    std::string m_shownPassage;
    Chunks m_shownChunks;
};

} // namespace keyglide
