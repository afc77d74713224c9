#include "bus_object.h"

#include "monitor/monitor.h"
#include "platform/settings.h"
#include "reports/menu_label.h"
#include "ui/format.h"
#include "ui/texts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace keyglide {

const char* BusObject::service = "app.keyglide.Keyglide";
const char* BusObject::path = "/app/keyglide/Keyglide";
const char* BusObject::interface = "app.keyglide.Keyglide1";

BusObject::BusObject(Monitor& monitor, Settings* settings, QObject* parent)
    : QObject(parent), m_monitor(monitor), m_settings(settings) {
    new BusAdaptor(this);
    connect(&m_monitor, &Monitor::updated, this, &BusObject::update);
    if (m_settings)
        connect(m_settings, &Settings::changed, this, [this](const QString& key) {
            if (key == settings_keys::menu || key == settings_keys::language) update();
        });
}

QString BusObject::label() const {
    const MenuLabel label =
        menuLabel(m_monitor, m_settings ? m_settings->integer(settings_keys::menu, 0) : 0);
    return panelText(m_monitor.status(), label);
}

BusObject::~BusObject() {
    if (!m_published) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(path));
    bus.unregisterService(QString::fromLatin1(service));
}

bool BusObject::publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    if (!bus.registerObject(QString::fromLatin1(path), this, QDBusConnection::ExportAdaptors)) return false;
    if (!bus.registerService(QString::fromLatin1(service))) {
        bus.unregisterObject(QString::fromLatin1(path));
        return false;
    }
    m_published = true;
    update();
    return true;
}

// Tells listeners what changed, so that panels need not poll.
void BusObject::update() {
    if (!m_published) return;
    const glide::Stats today = m_monitor.today();
    const qint64 live = m_monitor.live().value_or(-1);
    QVariantMap changed;
    if (m_status != m_monitor.status())
        changed.insert(QStringLiteral("Status"), m_status = m_monitor.status());
    if (const QString text = label(); m_label != text)
        changed.insert(QStringLiteral("Label"), m_label = text);
    if (m_live != live) changed.insert(QStringLiteral("Live"), qlonglong(m_live = live));
    if (m_words != today.words)
        changed.insert(QStringLiteral("TodayWords"), qlonglong(m_words = today.words));
    if (m_activeMs != today.ms)
        changed.insert(QStringLiteral("TodayActiveMs"), qlonglong(m_activeMs = today.ms));
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(path),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(interface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

BusAdaptor::BusAdaptor(BusObject* object) : QDBusAbstractAdaptor(object), m_object(object) {}

QString BusAdaptor::status() const {
    return m_object->monitor().status();
}

QString BusAdaptor::label() const {
    return m_object->label();
}

qlonglong BusAdaptor::live() const {
    return m_object->monitor().live().value_or(-1);
}

qlonglong BusAdaptor::todayWords() const {
    return m_object->monitor().today().words;
}

qlonglong BusAdaptor::todayActiveMs() const {
    return m_object->monitor().today().ms;
}

bool BusAdaptor::syntheticInput() const {
    return m_object->monitor().syntheticAllowed();
}

void BusAdaptor::Show() {
    emit m_object->showRequested();
}

void BusAdaptor::SetPaused(bool paused) {
    m_object->monitor().setPaused(paused);
}

} // namespace keyglide
