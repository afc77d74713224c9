#include "bus_peer.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace keyglide {

BusPeer::BusPeer(const QDBusConnection& bus, const QString& service, QObject* parent)
    : QObject(parent), m_service(service), m_watcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange) {
    // Watched before asking, so that no change falls between the answer and the signals; the bus
    // sends the change before any message of the new owner.
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                if (owner == m_owner) return;
                m_owner = owner;
                emit ownerChanged(m_owner);
            });
    if (bus.isConnected() && bus.interface()) {
        QDBusReply<QString> reply = bus.interface()->serviceOwner(service);
        if (reply.isValid()) m_owner = reply.value();
    }
}

} // namespace keyglide
