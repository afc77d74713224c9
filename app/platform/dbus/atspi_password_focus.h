#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>

#include "platform/platform.h"

class QDBusServiceWatcher;

namespace keyglide {

class FocusProbe;
class GnomeShellPeer;

// Secure input while the accessibility focus is on a password field: the focused object of an
// "object:state-changed:focused" event on the accessibility bus has the password-text role. Only
// where that bus is up; nothing is switched on to get it.
//
// Any peer of that bus can send focus events, so each application's events speak for its own
// objects only: the focus it reports is kept per application (by the sender's unique name), and a
// password field's state ends only with that application's word: the field's focus-out, a focus
// event of another of its objects, or its leaving the bus. Another application's focus event
// ends nothing (it may start a password state of its own). Some fields go without a word (GNOME
// Shell's own password dialogs send no focus-out when they close, and the Shell stays on the bus):
// at every sign from elsewhere that the focus may have moved, recheck() asks the fields themselves.
class AtspiPasswordFocus : public QObject, public SecureInput {
    Q_OBJECT
public:
    // Finds the accessibility bus through org.a11y.Bus on the session bus.
    explicit AtspiPasswordFocus(const QDBusConnection& session = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~AtspiPasswordFocus() override;

    bool connected() const { return m_connected; }
    bool active() override { return !m_fields.isEmpty(); }

public slots:
    // Asks each focused password field for its state; its secure input ends when it is defunct, not
    // showing or not focused, or does not answer. Nothing while no password field has the focus.
    void recheck();

signals:
    // An answer for a focus is known: its role came, it lost the focus, it quit or a recheck
    // answered.
    void settled();

private slots:
    void stateChanged(const QDBusMessage& message);

private:
    // An application's focused object that is a password field, or may be one until its role
    // comes; `generation` tells a later focus event from the one an answer was asked for.
    struct Field {
        QString path;
        unsigned generation = 0;
    };

    void askRole(const QString& sender, const QString& path);
    void end(const QString& sender);

    QString m_name; // of our connection to the accessibility bus
    bool m_connected = false;
    QHash<QString, Field> m_fields; // by the application's unique name
    unsigned m_generation = 0;
    QDBusServiceWatcher* m_watcher = nullptr;
};

// The signs that a password field may have gone without a word: the focus probe reports another
// application, or GNOME Shell's extension (`shell`, may be null) reports that none of the Shell's
// password entries has the keyboard. Each makes `atspi` recheck.
void recheckOnFocusChanges(AtspiPasswordFocus& atspi, FocusProbe* focus, const GnomeShellPeer* shell);

} // namespace keyglide
