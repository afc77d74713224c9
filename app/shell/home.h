#pragma once

// The main window's page for today: the status, today's words, active minutes and speeds, the
// counting control and the language.

#include <QWidget>

namespace keyglide {

class Controls;
class Metric;
class Monitor;
class Settings;
} // namespace keyglide
class QLabel;
namespace keyglide {

class Home : public QWidget {
    Q_OBJECT
public:
    Home(Monitor& monitor, Settings& settings, QWidget* parent = nullptr);
    void refresh();

signals:
    void quitRequested();

private:
    Monitor& m_monitor;
    QLabel* m_status;
    Metric* m_words;
    Metric* m_active;
    Metric* m_actual;
    Metric* m_wpm;
    Controls* m_controls;
    uint64_t m_revision = ~uint64_t(0);
};

} // namespace keyglide
