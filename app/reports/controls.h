#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

namespace keyglide {

class Monitor;

// What Controls shows, decided in this order: retry while the history failed or counting was
// interrupted; nothing before setup is done; otherwise pause, or resume while paused.
enum class ControlsForm { retry, nothing, pause, resume };

ControlsForm controlsForm(const Monitor& m);
// The text key of the form's button; empty for nothing.
QString controlsKey(ControlsForm form);

// The one button that pauses, resumes or retries counting (the popover, the dashboard's sidebar,
// the settings). It follows the monitor by itself.
class Controls : public QWidget {
    Q_OBJECT
public:
    explicit Controls(Monitor& m, QWidget* parent = nullptr);

    void refresh();
    ControlsForm form() const { return m_form; }
    QPushButton* button() const { return m_button; }

private:
    void press();

    Monitor& m_monitor;
    QPushButton* m_button;
    ControlsForm m_form = ControlsForm::nothing;
};

} // namespace keyglide
