#pragma once

#include <QWidget>

namespace keyglide {

// The orange of the best run's bar, for the appearance of `palette`.
QColor bestRunColor(const QPalette& palette);

// Two bars, the user's in the accent over the best run's in orange, each filled from 0 to 1.
class RaceBars : public QWidget {
    Q_OBJECT
public:
    explicit RaceBars(QWidget* parent = nullptr);

    void setValues(double user, double best);
    double user() const { return m_user; }
    double best() const { return m_best; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_user = 0;
    double m_best = 0;
};

} // namespace keyglide
