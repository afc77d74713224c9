#pragma once

// The views that say a number with what it counts, built over real data the way a person meets
// them: the report's summary over a day of typing, the share editor opened from that report and
// from a finished trainer test, and the trainer's caption during a race against the best. The
// screens save them for a person to look at; the counted test reads what they show.

#include "testing/manual_clock.h"

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace keyglide {

class Monitor;
class Report;
class Settings;
class ShareEditor;
class Trainer;
struct Platform;

// The counts shown: one, a few, many, and a few again past twenty in Polish and Ukrainian.
inline constexpr int64_t countsShown[] = {1, 2, 5, 22};
// The day's active time, shown with a fraction: 61.8 minutes.
inline constexpr int64_t activeShownMs = 61 * 60'000 + 48'000;

// The widget as the screen shows it at its size: polished, laid out, drawn after the events of a
// few turns.
QImage render(QWidget& widget);

// The report of today over a day of `words` words (and six keystrokes each) in activeShownMs,
// from a data folder of its own, in the dashboard's content column at the window's least width.
class CountedReport {
public:
    CountedReport(Settings& settings, const Platform& platform, int64_t words);
    ~CountedReport();

    QWidget& column() { return *m_column; }
    Report& report() { return *m_report; }
    // Presses the report's share button: the editor it opens over the column; null without one.
    ShareEditor* share();

private:
    QTemporaryDir m_data;
    QByteArray m_dataBefore;
    std::unique_ptr<Monitor> m_monitor;
    std::unique_ptr<QWidget> m_column;
    Report* m_report;
};

// The trainer page in the current language, with scores in the log and a best to race against.
// The log is cleared again when it goes.
class CountedTrainer {
public:
    explicit CountedTrainer(Settings& settings);
    ~CountedTrainer();

    Trainer& trainer() { return *m_trainer; }
    // Types the passage into the page's input, quicker than the best, until the user leads by
    // `lead` characters. False when the passage ends first.
    bool raceTo(int64_t lead);
    // Types a ten-word test through with `mistakes` wrong characters and presses the result's
    // share button: the editor it opens; null when the test does not finish with a share button.
    ShareEditor* shareWithMistakes(int64_t mistakes);

private:
    void type(const QString& text, int64_t ms);

    Settings& m_settings;
    ManualClock m_clock;
    std::unique_ptr<Trainer> m_trainer;
};

// Saves them in Polish, Ukrainian and English for each of countsShown into `out`:
// report-counted-LANG-N.png (the report), share-counted-report-LANG-N.png (its share editor),
// trainer-race-counted-LANG-N.png (racing N characters ahead) and share-counted-trainer-LANG-N.png
// (the editor of a test with N mistakes). The language setting is put back.
void saveCountedScreens(Settings& settings, const Platform& platform, const QString& out);

} // namespace keyglide
