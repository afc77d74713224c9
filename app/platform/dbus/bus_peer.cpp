#include "bus_peer.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <climits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace keyglide {

std::optional<PeerProcess> peerProcess(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected() || name.isEmpty()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionCredentials"));
    call << name;
    QDBusReply<QVariantMap> reply = bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid()) return std::nullopt;
    const QVariantMap credentials = reply.value();
    const QVariant uid = credentials.value(QStringLiteral("UnixUserID"));
    const QVariant pid = credentials.value(QStringLiteral("ProcessID"));
    if (uid.metaType().id() != QMetaType::UInt || pid.metaType().id() != QMetaType::UInt || pid.toUInt() == 0)
        return std::nullopt;
    PeerProcess process{uid.toUInt(), pid.toUInt(), {}};
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(process.pid) + "/exe";
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
    if (size > 0) process.executable.assign(target, size_t(size));
    return process;
}

bool isSystemProgram(const std::string& executable, const std::string& program) {
    const size_t slash = executable.rfind('/');
    if (executable.empty() || executable.front() != '/' || slash == std::string::npos ||
        std::string_view(executable).substr(slash + 1) != program)
        return false;
    struct stat st {};
    if (::lstat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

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
