#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include "platform/platform.h"

class QDBusServiceWatcher;

namespace keyglide {

// Sleep, session switches and screen locks from logind on the system bus and the screensavers on
// the session bus. Each change is reported once, however often the services repeat it; a service
// that restarts is found again.
class LogindSessionEvents : public SessionEvents {
    Q_OBJECT
public:
    explicit LogindSessionEvents(QObject* parent = nullptr);
    LogindSessionEvents(const QDBusConnection& system, const QDBusConnection& session,
                        QObject* parent = nullptr);

    // The object path of this process's logind session; empty when none was found.
    QString sessionPath() const { return m_sessionPath; }

private slots:
    void prepareForSleep(bool start);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);
    void freedesktopSaverChanged(bool active);
    void gnomeSaverChanged(bool active);

private:
    void logindAppeared();
    void findSession();
    void readSessionState();
    void setActive(bool active);
    void setLocked();
    void readSaver(const QString& service, const QString& path, bool& flag);

    QDBusConnection m_system;
    QDBusConnection m_session;
    QString m_sessionPath;
    QTimer m_retry;
    int m_attempts = 0;
    bool m_asleep = false;
    bool m_active = true;
    bool m_logindLocked = false;
    bool m_freedesktopSaver = false;
    bool m_gnomeSaver = false;
    bool m_locked = false;
};

} // namespace keyglide
