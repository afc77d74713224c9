#include "seat_watch.h"

#include <QDBusArgument>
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
const QString seatInterface = QStringLiteral("org.freedesktop.login1.Seat");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int callTimeoutMs = 2000;

// The object path of a (so) or (uo) property, and the number of a (uo) one.
template <typename First> std::optional<std::pair<First, QString>> pairOf(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentType() != QDBusArgument::StructureType) return std::nullopt;
    First first{};
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> first >> path;
    argument.endStructure();
    return std::make_pair(first, path.path());
}

} // namespace

SeatWatch::SeatWatch(const QDBusConnection& system, QString seat, QObject* parent)
    : QObject(parent), m_bus(system), m_seat(std::move(seat)) {
    if (m_bus.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(
            login1, m_bus,
            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
        // A logind that restarts is asked again; one that is gone has no active session.
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &SeatWatch::refresh);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &SeatWatch::refresh);
    }
    refresh();
}

void SeatWatch::refresh() {
    QString session;
    std::optional<uint32_t> user;
    bool locked = false;
    if (m_bus.isConnected()) {
        QDBusMessage getSeat =
            QDBusMessage::createMethodCall(login1, login1Path, managerInterface, QStringLiteral("GetSeat"));
        getSeat << m_seat;
        QDBusReply<QDBusObjectPath> seatPath = m_bus.call(getSeat, QDBus::Block, callTimeoutMs);
        follow(m_seatPath, seatPath.isValid() ? seatPath.value().path() : QString(), seatInterface);
    }
    if (!m_seatPath.isEmpty()) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(login1, m_seatPath, propertiesInterface, QStringLiteral("Get"));
        get << seatInterface << QStringLiteral("ActiveSession");
        QDBusReply<QDBusVariant> active = m_bus.call(get, QDBus::Block, callTimeoutMs);
        if (active.isValid())
            if (auto pair = pairOf<QString>(active.value().variant());
                pair && pair->second != QStringLiteral("/"))
                session = pair->second;
    }
    if (!session.isEmpty()) {
        QDBusMessage getAll =
            QDBusMessage::createMethodCall(login1, session, propertiesInterface, QStringLiteral("GetAll"));
        getAll << sessionInterface;
        QDBusReply<QVariantMap> properties = m_bus.call(getAll, QDBus::Block, callTimeoutMs);
        if (properties.isValid()) {
            const QVariantMap& p = properties.value();
            auto owner = pairOf<uint>(p.value(QStringLiteral("User")));
            // Only a user's own session: a greeter or a lock screen gets nothing.
            if (owner && p.value(QStringLiteral("Class")).toString() == QStringLiteral("user"))
                user = owner->first;
            locked = p.value(QStringLiteral("LockedHint")).toBool();
        } else {
            session.clear();
        }
    }
    follow(m_followedSession, session, sessionInterface);
    if (session == m_session && user == m_user && locked == m_locked) return;
    m_session = session;
    m_user = user;
    m_locked = locked;
    emit changed();
}

bool SeatWatch::inActiveSession(uint32_t pid, uint32_t uid) const {
    if (m_session.isEmpty() || !m_bus.isConnected() || pid == 0) return false;
    QDBusMessage bySession = QDBusMessage::createMethodCall(login1, login1Path, managerInterface,
                                                            QStringLiteral("GetSessionByPID"));
    bySession << pid;
    QDBusReply<QDBusObjectPath> session = m_bus.call(bySession, QDBus::Block, callTimeoutMs);
    if (session.isValid()) return session.value().path() == m_session;
    // In no session at all: programs the desktop starts run under the user's service manager,
    // whose graphical session is its user's Display. A login elsewhere (ssh) has a session of its
    // own and was answered above; a system service's process (cron) has no user here.
    if (session.error().name() != QStringLiteral("org.freedesktop.login1.NoSessionForPID")) return false;
    QDBusMessage byUser =
        QDBusMessage::createMethodCall(login1, login1Path, managerInterface, QStringLiteral("GetUserByPID"));
    byUser << pid;
    QDBusReply<QDBusObjectPath> user = m_bus.call(byUser, QDBus::Block, callTimeoutMs);
    if (!user.isValid()) return false;
    QDBusMessage getAll = QDBusMessage::createMethodCall(login1, user.value().path(), propertiesInterface,
                                                         QStringLiteral("GetAll"));
    getAll << QStringLiteral("org.freedesktop.login1.User");
    QDBusReply<QVariantMap> properties = m_bus.call(getAll, QDBus::Block, callTimeoutMs);
    if (!properties.isValid()) return false;
    const QVariantMap& p = properties.value();
    auto display = pairOf<QString>(p.value(QStringLiteral("Display")));
    return p.value(QStringLiteral("UID")).toUInt() == uid && display && display->second == m_session;
}

void SeatWatch::follow(QString& current, const QString& path, const QString& interface) {
    if (current == path) return;
    const QString signal = QStringLiteral("PropertiesChanged");
    const char* slot = SLOT(propertiesChanged(QString, QVariantMap, QStringList));
    if (!current.isEmpty())
        m_bus.disconnect(login1, current, propertiesInterface, signal, {interface}, QString(), this, slot);
    current = path;
    if (!current.isEmpty())
        m_bus.connect(login1, current, propertiesInterface, signal, {interface}, QString(), this, slot);
}

void SeatWatch::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated) {
    // The seat's ActiveSession, or the session's class, user or lock: whatever it is, ask again.
    static const QStringList relevant{QStringLiteral("ActiveSession"), QStringLiteral("Class"),
                                      QStringLiteral("User"), QStringLiteral("Active"),
                                      QStringLiteral("LockedHint")};
    if (interface != seatInterface && interface != sessionInterface) return;
    for (const QString& name : relevant)
        if (changed.contains(name) || invalidated.contains(name)) return refresh();
}

} // namespace keyglide
