#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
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
// It ends with the field's focus-out, with a focus event of another object, or when the field's
// application leaves the bus. Some fields go without a word (GNOME Shell's own password dialogs
// send no focus-out when they close, and the Shell stays on the bus): at every sign from elsewhere
// that the focus may have moved, recheck() asks the field itself.
class AtspiPasswordFocus : public QObject, public SecureInput {
    Q_OBJECT
public:
    // Finds the accessibility bus through org.a11y.Bus on the session bus.
    explicit AtspiPasswordFocus(const QDBusConnection& session = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);
    ~AtspiPasswordFocus() override;

    bool connected() const { return m_connected; }
    bool active() override { return m_password; }

public slots:
    // Asks the focused password field for its state; secure input ends when it is defunct, not
    // showing or not focused, or does not answer. Nothing while no password field has the focus.
    void recheck();

signals:
    // The answer for the current focus is known: its role came, it lost the focus, it quit or a
    // recheck answered.
    void settled();

private slots:
    void stateChanged(const QDBusMessage& message);

private:
    void askRole(const QString& sender, const QString& path);
    void end();

    QString m_name; // of our connection to the accessibility bus
    bool m_connected = false;
    bool m_password = false;
    QString m_sender, m_path; // the focused object
    unsigned m_generation = 0;
    QDBusServiceWatcher* m_watcher = nullptr;
};

// The signs that a password field may have gone without a word: the focus probe reports another
// application, or GNOME Shell's extension (`shell`, may be null) reports that none of the Shell's
// password entries has the keyboard. Each makes `atspi` recheck.
void recheckOnFocusChanges(AtspiPasswordFocus& atspi, FocusProbe* focus, const GnomeShellPeer* shell);

} // namespace keyglide
