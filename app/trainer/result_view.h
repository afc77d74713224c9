#pragma once

#include "trainer_state.h"
#include "ui/snapshot.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace keyglide {

class Metric;
class ShareResult;
class SpeedChart;
class SymbolLabel;

// "+180 XP", and " · " with the localized "bestScore" after a new best; empty before any score.
QString pointsLine(const TrainerState& state);
// The share card's content for the finished test: the mode, the speed, accuracy, mistakes and
// time, the speed of each second, and the speed to compare for English tests only.
Snapshot trainerSnapshot(const TrainerState& state);

// The result of a finished test: the points with a new best and the badges just earned, raw
// speed, mistakes and time, the chart of the speed over the seconds, the note, and the share
// control.
class ResultView : public QWidget {
    Q_OBJECT
public:
    explicit ResultView(QWidget* parent = nullptr);

    void refresh(const TrainerState& state);

    QLabel* points() const { return m_points; }
    QList<SymbolLabel*> awards() const;
    SpeedChart* chart() const { return m_chart; }
    ShareResult* share() const { return m_shareButton; }

    // The snapshot the share control offers, built once when the result is shown.
    void setSnapshot(const Snapshot& snapshot);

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
    ShareResult* m_shareButton;
    std::vector<std::string> m_shownAwards;
};

} // namespace keyglide
