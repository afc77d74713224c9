#include "window_probe.h"

#include "main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QLabel>

namespace keyglide {

namespace {

const QString probePath = QStringLiteral("/app/keyglide/Testing");

} // namespace

WindowProbe::WindowProbe(MainWindow& window, QObject* parent) : QObject(parent), m_window(window) {
    new WindowProbeAdaptor(this);
}

WindowProbe::~WindowProbe() {
    if (m_published) QDBusConnection::sessionBus().unregisterObject(probePath);
}

bool WindowProbe::publish() {
    m_published =
        QDBusConnection::sessionBus().registerObject(probePath, this, QDBusConnection::ExportAdaptors);
    return m_published;
}

QWidget* WindowProbe::find(const QString& accessibleName) const {
    // The main window first, then the other shown windows (the popover).
    QList<QWidget*> windows{&m_window};
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != &m_window) windows << window;
    for (QWidget* window : windows) {
        if (!window->isVisible()) continue;
        // Controls only: a headline may read like the button under it.
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (widget->accessibleName() == accessibleName && widget->isVisible() &&
                !qobject_cast<QLabel*>(widget))
                return widget;
    }
    return nullptr;
}

QList<int> WindowProbe::locate(const QString& name) const {
    QWidget* widget = find(name);
    if (!widget) return {};
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    return {centre.x(), centre.y()};
}

QString WindowProbe::text(const QString& objectName) const {
    if (!m_window.isVisible()) return {};
    for (QWidget* widget : m_window.findChildren<QWidget*>(objectName)) {
        if (!widget->isVisible()) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
        // A tile tells its figure as its description.
        if (!widget->accessibleDescription().isEmpty()) return widget->accessibleDescription();
    }
    return {};
}

QString WindowProbe::focused() const {
    QWidget* widget = QApplication::focusWidget();
    if (!widget || widget->window() != &m_window || !m_window.isActiveWindow()) return {};
    return widget->objectName();
}

WindowProbeAdaptor::WindowProbeAdaptor(WindowProbe* probe) : QDBusAbstractAdaptor(probe), m_probe(probe) {}

QList<int> WindowProbeAdaptor::Locate(const QString& name) {
    return m_probe->locate(name);
}

QString WindowProbeAdaptor::Text(const QString& objectName) {
    return m_probe->text(objectName);
}

QString WindowProbeAdaptor::Focused() {
    return m_probe->focused();
}

} // namespace keyglide
