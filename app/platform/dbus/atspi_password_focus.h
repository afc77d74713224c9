#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include "platform/platform.h"

class QDBusServiceWatcher;

namespace keyglide {

// Secure input while the accessibility focus is on a password field: the focused object of an
// "object:state-changed:focused" event on the accessibility bus has the password-text role. Only
// where that bus is up; nothing is switched on to get it.
class AtspiPasswordFocus : public QObject, public SecureInput {
    Q_OBJECT
public:
    // Finds the accessibility bus through org.a11y.Bus on the session bus.
    explicit AtspiPasswordFocus(const QDBusConnection& session = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~AtspiPasswordFocus() override;

    bool connected() const { return m_connected; }
    bool active() override { return m_password; }

signals:
    // The answer for the current focus is known: its role came, it lost the focus or it quit.
    void settled();

private slots:
    void stateChanged(const QDBusMessage& message);

private:
    void askRole(const QString& sender, const QString& path);

    QString m_name; // of our connection to the accessibility bus
    bool m_connected = false;
    bool m_password = false;
    QString m_sender, m_path; // the focused object
    unsigned m_generation = 0;
    QDBusServiceWatcher* m_watcher = nullptr;
};

} // namespace keyglide
