#pragma once

// A panel's side of the StatusNotifier tray on the program's session bus: the watcher that items
// announce themselves to, with a host present, and the calls a panel makes to show an item and
// use its menu.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace testsupport {

class StatusNotifierPanel {
public:
    StatusNotifierPanel();

    // Takes the watcher's path and name on the connection; false where the bus refuses either.
    bool listen(const QDBusConnection& connection);

    // The items registered so far, by their bus names.
    const QStringList& items() const { return m_items; }

    // A call to the first item registered, answered (or failed) within five seconds.
    QDBusMessage callItem(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments);

    // A property of the first item's StatusNotifierItem, invalid where it does not answer.
    QVariant item(const QString& property);

    // Clicks the item's menu entry with that label, as the panel does when the user picks it.
    bool clickMenu(const QString& label);

private:
    QStringList m_items;
    QObject m_watcher; // carries the adaptor the bus calls
    QDBusConnection m_connection{QString()};
};

} // namespace testsupport
