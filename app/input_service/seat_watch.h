#pragma once

#include <cstdint>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace keyglide {

// Whose session the seat shows: logind's ActiveSession of the seat, that session's user and
// whether it is locked, followed through logind's change signals and its restarts. Between
// signals nothing is asked: what it says is what the last signal left.
class SeatWatch : public QObject {
    Q_OBJECT
public:
    explicit SeatWatch(const QDBusConnection& system, QString seat = QStringLiteral("seat0"),
                       QObject* parent = nullptr);

    // The uid of the active session's user when that session is a user's (class "user": not a
    // greeter's, not a lock screen's); none when there is no such session or logind cannot be
    // asked.
    std::optional<uint32_t> activeUser() const { return m_user; }
    // The active session's object path; empty when none.
    const QString& activeSession() const { return m_session; }
    // The active session says it is locked (its LockedHint): whoever types types into the lock
    // screen.
    bool locked() const { return m_locked; }
    const QString& seat() const { return m_seat; }

    // Whether process `pid` of user `uid` belongs to the active session: logind places it in
    // that session, or it is one of the user's own service manager (where desktops start their
    // programs) and that user's graphical session is the active one. Asks logind.
    bool inActiveSession(uint32_t pid, uint32_t uid) const;

    // Asks logind again; changed() follows when the answer differs.
    void refresh();

signals:
    // Another session is active now (or none, or the same one no longer counts as a user's), or
    // the active session was locked or unlocked.
    void changed();

private slots:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    void follow(QString& current, const QString& path, const QString& interface);

    QDBusConnection m_bus;
    QString m_seat;
    QString m_seatPath;
    QString m_session;
    QString m_followedSession;
    std::optional<uint32_t> m_user;
    bool m_locked = false;
};

} // namespace keyglide
