#include "controls.h"

#include "monitor/monitor.h"
#include "ui/texts.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace keyglide {

ControlsForm controlsForm(const Monitor& m) {
    if (m.failed() || m.interrupted()) return ControlsForm::retry;
    if (!m.started()) return ControlsForm::nothing;
    return m.paused() ? ControlsForm::resume : ControlsForm::pause;
}

QString controlsKey(ControlsForm form) {
    switch (form) {
    case ControlsForm::retry:
        return QStringLiteral("retry");
    case ControlsForm::pause:
        return QStringLiteral("pause");
    case ControlsForm::resume:
        return QStringLiteral("resume");
    case ControlsForm::nothing:
        break;
    }
    return {};
}

Controls::Controls(Monitor& m, QWidget* parent)
    : QWidget(parent), m_monitor(m), m_button(new QPushButton(this)) {
    m_button->setObjectName(QStringLiteral("controls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &Controls::press);
    connect(&m_monitor, &Monitor::updated, this, &Controls::refresh);
    refresh();
}

void Controls::refresh() {
    m_form = controlsForm(m_monitor);
    const QString key = controlsKey(m_form);
    if (key.isEmpty()) {
        m_button->hide();
        return;
    }
    const QString text = localized(key);
    if (m_button->text() != text) {
        m_button->setText(text);
        m_button->setAccessibleName(text);
    }
    m_button->show();
}

void Controls::press() {
    // Decide from the monitor as it is now, not from the last refresh.
    switch (controlsForm(m_monitor)) {
    case ControlsForm::retry:
        m_monitor.retry();
        break;
    case ControlsForm::pause:
    case ControlsForm::resume:
        m_monitor.setPaused(!m_monitor.paused());
        break;
    case ControlsForm::nothing:
        break;
    }
    refresh();
}

} // namespace keyglide
