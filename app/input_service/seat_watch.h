#pragma once

#include <cstdint>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace keyglide {

// Whose session the seat shows: logind's ActiveSession of the seat and that session's user,
// followed through logind's change signals and its restarts.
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

    // Asks logind again; changed() follows when the answer differs.
    void refresh();

signals:
    // Another session is active now (or none, or the same one no longer counts as a user's).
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
};

} // namespace keyglide
