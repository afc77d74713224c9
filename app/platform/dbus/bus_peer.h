#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QString>

namespace keyglide {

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
