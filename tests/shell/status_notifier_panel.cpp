#include "status_notifier_panel.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace testsupport {

namespace {

class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
public:
    WatcherAdaptor(QObject* watcher, QStringList* items) : QDBusAbstractAdaptor(watcher), m_items(items) {}
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList registeredItems() const { return *m_items; }

public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // An item may name its bus name or its object path; the sender is the bus name then.
        *m_items << (service.startsWith(QLatin1Char('/')) ? message.service() : service);
        emit StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList* m_items;
};

} // namespace

StatusNotifierPanel::StatusNotifierPanel() {
    new WatcherAdaptor(&m_watcher, &m_items);
}

bool StatusNotifierPanel::listen(const QDBusConnection& connection) {
    m_connection = connection;
    return m_connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher) &&
           m_connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

QDBusMessage StatusNotifierPanel::callItem(const QString& path, const QString& interface,
                                           const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(m_items.value(0), path, interface, method);
    call.setArguments(arguments);
    return m_connection.call(call, QDBus::Block, 5000);
}

QVariant StatusNotifierPanel::item(const QString& property) {
    const QDBusMessage reply =
        callItem(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), property});
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

bool StatusNotifierPanel::clickMenu(const QString& label) {
    const QString menuPath = item(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    if (menuPath.isEmpty()) return false;
    QList<int> ids;
    for (int id = 0; id < 64; ++id) ids << id;
    const QDBusMessage reply =
        callItem(menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetGroupProperties"),
                 {QVariant::fromValue(ids), QStringList{QStringLiteral("label")}});
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
    int found = -1;
    arg.beginArray();
    while (!arg.atEnd()) {
        int id;
        QVariantMap properties;
        arg.beginStructure();
        arg >> id >> properties;
        arg.endStructure();
        if (properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('&')) == label)
            found = id;
    }
    arg.endArray();
    if (found < 0) return false;
    return callItem(menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
                    {found, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
               .type() == QDBusMessage::ReplyMessage;
}

} // namespace testsupport

#include "status_notifier_panel.moc"
