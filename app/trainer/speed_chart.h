#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace keyglide {

// The top of the speed axis and its step: a round number at or above the highest sample, so that
// the grid has two to five lines.
struct SpeedAxis {
    int64_t top = 0;
    int64_t step = 0;
};
SpeedAxis speedAxis(int64_t highest);

// The speed of each second of a test as a line, in the accent colour, over the sample number
// (from 1) and the speed in WPM, 130 points high.
class SpeedChart : public QWidget {
    Q_OBJECT
public:
    explicit SpeedChart(QWidget* parent = nullptr);

    void setSamples(const std::vector<int64_t>& samples);
    const std::vector<int64_t>& samples() const { return m_samples; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::vector<int64_t> m_samples;
    QString m_xTitle;
};

} // namespace keyglide
