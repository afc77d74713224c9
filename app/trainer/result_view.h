#pragma once

#include "trainer_state.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace keyglide {

class Metric;
class SpeedChart;
class SymbolLabel;

// "+180 XP", and " · " with the localized "bestScore" after a new best; empty before any score.
QString pointsLine(const TrainerState& state);
// A test's time as "%.1f s".
QString secondsText(double seconds);

// The result of a finished test: the points with a new best and the badges just earned, raw
// speed, mistakes and time, the chart of the speed over the seconds, the note, and the place of
// the share control.
class ResultView : public QWidget {
    Q_OBJECT
public:
    explicit ResultView(QWidget* parent = nullptr);

    void refresh(const TrainerState& state);

    QLabel* points() const { return m_points; }
    QList<SymbolLabel*> awards() const;
    SpeedChart* chart() const { return m_chart; }
    // Where the share control goes.
    QHBoxLayout* shareRow() const { return m_share; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QLabel* m_points;
    QHBoxLayout* m_awards;
    Metric* m_raw;
    Metric* m_mistakes;
    Metric* m_time;
    SpeedChart* m_chart;
    QLabel* m_note;
    QHBoxLayout* m_share;
    std::vector<std::string> m_shownAwards;
};

} // namespace keyglide
