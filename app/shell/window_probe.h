#pragma once

// For end-to-end tests and demos only (a launch with -allowSynthetic): the main window's controls on
// the session bus, at /app/keyglide/Testing, interface app.keyglide.Testing1, so that a test can
// find a control by its accessible name and click it with the real pointer, read a label or a
// tile's figure, and tell which control has the keyboard focus.
// It shows what the window shows and nothing else: counts and texts of the table.

#include <QDBusAbstractAdaptor>
#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace keyglide {

class MainWindow;

class WindowProbe : public QObject {
    Q_OBJECT
public:
    explicit WindowProbe(MainWindow& window, QObject* parent = nullptr);
    ~WindowProbe() override;
    // Registers the object on the session bus (whose name the BusObject holds).
    bool publish();

    // The centre of the visible control (not a label) named `name`, in the main window or another
    // shown one (the popover), in screen coordinates; empty when none.
    QList<int> locate(const QString& name) const;
    // The text of the visible label or button whose object name is `objectName`; empty when none.
    QString text(const QString& objectName) const;
    // The object name of the control with the keyboard focus, while the window is active; else empty.
    QString focused() const;

private:
    QWidget* find(const QString& accessibleName) const;

    MainWindow& m_window;
    bool m_published = false;
};

class WindowProbeAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.keyglide.Testing1")
public:
    explicit WindowProbeAdaptor(WindowProbe* probe);

public slots:
    QList<int> Locate(const QString& name);
    QString Text(const QString& objectName);
    QString Focused();

private:
    WindowProbe* m_probe;
};

} // namespace keyglide
