#pragma once

#include <glide/stats.h>

#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QPushButton;
class QToolButton;

namespace keyglide {

class Clock;
class Controls;
class FigureLabel;
class Monitor;

// The popover's content: the status, today's words, active minutes and speeds, and the buttons
// that open the main window, pause or resume, open the settings and quit. 350 pixels wide.
//
// It follows the monitor once per turn of the event loop; the shell rebuilds it when the
// interface language changes.
class Pop : public QWidget {
    Q_OBJECT
public:
    // `clock` names the day that today means (the monitor's clock).
    Pop(Monitor& m, const Clock& clock, QWidget* parent = nullptr);

    // Sets every child from the monitor.
    void refresh();

signals:
    // The main window should open and come to the front; the monitor's page is set already.
    void openMain();
    // The application should quit by its normal path.
    void quitRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void open();
    void openSettings();
    void applyColors();

    Monitor& m_monitor;
    const Clock& m_clock;

    QLabel* m_statusIcon;
    QLabel* m_status;
    QLabel* m_caption;
    FigureLabel* m_words;
    QLabel* m_activeName;
    QLabel* m_actualName;
    QLabel* m_wpmName;
    FigureLabel* m_active;
    FigureLabel* m_actual;
    FigureLabel* m_wpm;
    QPushButton* m_open;
    Controls* m_controls;
    QToolButton* m_settings;
    QToolButton* m_quit;

    // Today's sum, recomputed only when the rows or the day changed.
    glide::Stats m_today;
    uint64_t m_revision = 0;
    std::string m_day;
    QString m_shownStatus;
};

} // namespace keyglide
