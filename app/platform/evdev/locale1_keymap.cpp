#include "evdev_keymap.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QVariant>

namespace keyglide {

KeymapNames locale1KeymapNames() {
    // Qt's bus connections need the application object.
    if (!QCoreApplication::instance()) return {};
    return locale1KeymapNames(QDBusConnection::systemBus());
}

KeymapNames locale1KeymapNames(const QDBusConnection& bus) {
    KeymapNames names;
    if (!bus.isConnected()) return names;
    QDBusInterface locale(QStringLiteral("org.freedesktop.locale1"),
                          QStringLiteral("/org/freedesktop/locale1"),
                          QStringLiteral("org.freedesktop.locale1"), bus);
    if (!locale.isValid()) return names;
    locale.setTimeout(2000);
    auto text = [&](const char* property) { return locale.property(property).toString().toStdString(); };
    names.layout = text("X11Layout");
    if (names.layout.empty()) return names;
    names.model = text("X11Model");
    names.variant = text("X11Variant");
    names.options = text("X11Options");
    return names;
}

} // namespace keyglide
