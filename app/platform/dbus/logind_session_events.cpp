#include "logind_session_events.h"

#include <unistd.h>

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace keyglide {

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString freedesktopSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString freedesktopSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString gnomeSaver = QStringLiteral("org.gnome.ScreenSaver");
const QString gnomeSaverPath = QStringLiteral("/org/gnome/ScreenSaver");
constexpr int callTimeoutMs = 2000;

bool registered(const QDBusConnection& bus, const QString& name) {
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(name).value();
}

} // namespace

LogindSessionEvents::LogindSessionEvents(QObject* parent)
    : LogindSessionEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent) {}

LogindSessionEvents::LogindSessionEvents(const QDBusConnection& system, const QDBusConnection& session,
                                         QObject* parent)
    : SessionEvents(parent), m_system(system), m_session(session) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &LogindSessionEvents::logindAppeared);
    if (m_system.isConnected()) {
        m_system.connect(login1, login1Path, managerInterface, QStringLiteral("PrepareForSleep"), this,
                         SLOT(prepareForSleep(bool)));
        auto* watcher =
            new QDBusServiceWatcher(login1, m_system, QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &LogindSessionEvents::logindAppeared);
        findSession();
        readSessionState();
    }
    if (m_session.isConnected()) {
        m_session.connect(freedesktopSaver, freedesktopSaverPath, freedesktopSaver,
                          QStringLiteral("ActiveChanged"), this, SLOT(freedesktopSaverChanged(bool)));
        m_session.connect(gnomeSaver, gnomeSaverPath, gnomeSaver, QStringLiteral("ActiveChanged"), this,
                          SLOT(gnomeSaverChanged(bool)));
        auto* watcher = new QDBusServiceWatcher(this);
        watcher->setConnection(m_session);
        watcher->setWatchedServices({freedesktopSaver, gnomeSaver});
        // A screensaver that goes away cannot keep the screen locked; one that comes back says
        // its state again.
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
            (name == gnomeSaver ? m_gnomeSaver : m_freedesktopSaver) = false;
            setLocked();
        });
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this](const QString& name) {
            if (name == gnomeSaver)
                readSaver(gnomeSaver, gnomeSaverPath, m_gnomeSaver);
            else
                readSaver(freedesktopSaver, freedesktopSaverPath, m_freedesktopSaver);
            setLocked();
        });
        readSaver(freedesktopSaver, freedesktopSaverPath, m_freedesktopSaver);
        readSaver(gnomeSaver, gnomeSaverPath, m_gnomeSaver);
    }
    // The state found at start is announced once the owner had a chance to connect.
    m_locked = false;
    bool startActive = m_active;
    m_active = true;
    QMetaObject::invokeMethod(
        this,
        [this, startActive] {
            setActive(startActive);
            setLocked();
        },
        Qt::QueuedConnection);
}

void LogindSessionEvents::logindAppeared() {
    if (sender() != &m_retry) m_attempts = 0;
    findSession();
    readSessionState();
}

void LogindSessionEvents::findSession() {
    if (!m_sessionPath.isEmpty())
        m_system.disconnect(login1, m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                            {sessionInterface}, QString(), this,
                            SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    m_sessionPath.clear();
    if (!registered(m_system, login1)) return;

    auto pathOf = [this](const QString& method, const QVariant& argument) -> QString {
        QDBusMessage call = QDBusMessage::createMethodCall(login1, login1Path, managerInterface, method);
        call << argument;
        QDBusReply<QDBusObjectPath> reply = m_system.call(call, QDBus::Block, callTimeoutMs);
        if (!reply.isValid()) return {};
        // The path must name a session that exists (it has the Active property).
        QDBusMessage get = QDBusMessage::createMethodCall(login1, reply.value().path(), propertiesInterface,
                                                          QStringLiteral("Get"));
        get << sessionInterface << QStringLiteral("Active");
        QDBusReply<QDBusVariant> active = m_system.call(get, QDBus::Block, callTimeoutMs);
        return active.isValid() ? reply.value().path() : QString();
    };
    QString id = qEnvironmentVariable("XDG_SESSION_ID");
    if (!id.isEmpty()) m_sessionPath = pathOf(QStringLiteral("GetSession"), id);
    if (m_sessionPath.isEmpty()) m_sessionPath = pathOf(QStringLiteral("GetSession"), QStringLiteral("auto"));
    if (m_sessionPath.isEmpty())
        m_sessionPath = pathOf(QStringLiteral("GetSessionByPID"), static_cast<uint>(::getpid()));
    if (m_sessionPath.isEmpty()) {
        // A logind that has just come back may not know its sessions yet: ask again a few
        // times, waiting longer each time.
        if (m_attempts < 6) m_retry.start(250 << m_attempts++);
        return;
    }
    m_attempts = 0;
    m_system.connect(login1, m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                     {sessionInterface}, QString(), this,
                     SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LogindSessionEvents::readSessionState() {
    if (m_sessionPath.isEmpty()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(login1, m_sessionPath, propertiesInterface, QStringLiteral("GetAll"));
    call << sessionInterface;
    QDBusReply<QVariantMap> reply = m_system.call(call, QDBus::Block, callTimeoutMs);
    if (!reply.isValid()) return;
    sessionPropertiesChanged(sessionInterface, reply.value(), {});
}

void LogindSessionEvents::prepareForSleep(bool start) {
    // logind may send the same edge twice; only changes count.
    if (start == m_asleep) return;
    m_asleep = start;
    emit occurred(start ? SessionEvent::willSleep : SessionEvent::didWake);
}

void LogindSessionEvents::sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                                   const QStringList& invalidated) {
    if (interface != sessionInterface) return;
    if (!invalidated.isEmpty() && changed.isEmpty()) {
        // Only told that something changed: ask for the values.
        if (invalidated.contains(QStringLiteral("Active")) ||
            invalidated.contains(QStringLiteral("LockedHint")))
            readSessionState();
        return;
    }
    if (auto it = changed.find(QStringLiteral("Active")); it != changed.end()) setActive(it->toBool());
    if (auto it = changed.find(QStringLiteral("LockedHint")); it != changed.end()) {
        m_logindLocked = it->toBool();
        setLocked();
    }
}

void LogindSessionEvents::freedesktopSaverChanged(bool active) {
    m_freedesktopSaver = active;
    setLocked();
}

void LogindSessionEvents::gnomeSaverChanged(bool active) {
    m_gnomeSaver = active;
    setLocked();
}

void LogindSessionEvents::readSaver(const QString& service, const QString& path, bool& flag) {
    // Only asked when running: the call must not start a screensaver through bus activation.
    if (!registered(m_session, service)) return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetActive"));
    QDBusReply<bool> reply = m_session.call(call, QDBus::Block, callTimeoutMs);
    if (reply.isValid()) flag = reply.value();
}

void LogindSessionEvents::setActive(bool active) {
    if (active == m_active) return;
    m_active = active;
    emit occurred(active ? SessionEvent::sessionActivated : SessionEvent::sessionResigned);
}

void LogindSessionEvents::setLocked() {
    bool locked = m_logindLocked || m_freedesktopSaver || m_gnomeSaver;
    if (locked == m_locked) return;
    m_locked = locked;
    emit occurred(locked ? SessionEvent::screenLocked : SessionEvent::screenUnlocked);
}

} // namespace keyglide
