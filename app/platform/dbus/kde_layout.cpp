#include "kde_layout.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace keyglide {

namespace {

const QString service = QStringLiteral("org.kde.keyboard");
const QString path = QStringLiteral("/Layouts");
const QString interface = QStringLiteral("org.kde.KeyboardLayouts");
constexpr int timeoutMs = 2000;

} // namespace

bool KdeLayoutSource::present(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(service).value();
}

KdeLayoutSource::KdeLayoutSource(const QDBusConnection& bus, QObject* parent)
    : LayoutSource(parent), m_bus(bus) {
    if (!m_bus.isConnected()) return;
    // Subscribed before asking, so that no switch falls between the answer and the signals.
    m_bus.connect(service, path, interface, QStringLiteral("layoutChanged"), this, SLOT(layoutChanged(uint)));
    m_bus.connect(service, path, interface, QStringLiteral("layoutListChanged"), this, SLOT(refresh()));
    refresh();
}

void KdeLayoutSource::refresh() {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("getLayout"));
    QDBusReply<uint> reply = m_bus.call(call, QDBus::Block, timeoutMs);
    if (!reply.isValid()) return;
    m_available = true;
    publish({reply.value(), {}});
}

void KdeLayoutSource::layoutChanged(uint index) {
    m_available = true;
    publish({index, {}});
}

} // namespace keyglide
