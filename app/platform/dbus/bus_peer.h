#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace keyglide {

// The process behind a unique name, as the bus daemon knows it.
struct PeerProcess {
    uint32_t uid = 0;
    uint32_t pid = 0;
    // Where its executable is (the target of /proc/PID/exe); empty when that cannot be read.
    std::string executable;
};

// Asks the bus daemon who `name` is; none when it cannot say (the name has gone, or the daemon
// knows no process for it).
std::optional<PeerProcess> peerProcess(const QDBusConnection& bus, const QString& name);

// Whether `executable` is an installed program called `program`: a regular file of that name,
// owned by root and writable by root alone, so that it is none of a user's own copies.
bool isSystemProgram(const std::string& executable, const std::string& program);

// The process that owns a well-known name on a bus, by its unique name, kept up to date as the
// owner changes. Calls that claim to come from the desktop's shell are taken only from the
// unique name that owns the shell's service now: any other peer of the session bus could send the
// same call.
class BusPeer : public QObject {
    Q_OBJECT
public:
    BusPeer(const QDBusConnection& bus, const QString& service, QObject* parent = nullptr);

    const QString& service() const { return m_service; }
    // The owner's unique name (":1.42"); empty while the name has no owner.
    const QString& owner() const { return m_owner; }
    // Whether `sender` (a message's unique sender name) is that owner.
    bool is(const QString& sender) const { return !m_owner.isEmpty() && sender == m_owner; }

signals:
    // The name got another owner or lost it; `owner` is empty then.
    void ownerChanged(const QString& owner);

private:
    QString m_service;
    QString m_owner;
    QDBusServiceWatcher m_watcher;
};

} // namespace keyglide
