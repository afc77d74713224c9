#include "dbus_mock.h"

#include <QDBusConnectionInterface>

#include "qt_support.h"

namespace testsupport {

QDBusConnection connectTo(const DbusDaemon& bus) {
    static int n = 0;
    return QDBusConnection::connectToBus(QString::fromStdString(bus.address()),
                                         QStringLiteral("testsupport%1").arg(++n));
}

bool registered(QDBusConnection& bus, const QString& service) {
    return bus.interface()->isServiceRegistered(service).value();
}

QDBusMessage mockCall(const QString& service, const QString& path, const char* method) {
    return QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                          QString::fromLatin1(method));
}

std::unique_ptr<Process> startDbusMock(QDBusConnection& bus, const QString& service,
                                       const std::vector<std::string>& args,
                                       const std::vector<std::string>& env) {
    std::vector<std::string> argv{"/usr/bin/python3", "-m", "dbusmock"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto process = std::make_unique<Process>(argv, env);
    if (!waitFor([&] { return registered(bus, service); })) return nullptr;
    return process;
}

} // namespace testsupport
