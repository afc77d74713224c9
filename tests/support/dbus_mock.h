#pragma once

// python-dbusmock services on the tests' private buses.

#include <memory>
#include <string>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include "support.h"

namespace testsupport {

// A connection of its own to a private bus: Qt hands out one connection per name.
QDBusConnection connectTo(const DbusDaemon& bus);

bool registered(QDBusConnection& bus, const QString& service);

// A call to the mock's control interface (org.freedesktop.DBus.Mock) at `path` of `service`.
QDBusMessage mockCall(const QString& service, const QString& path, const char* method);

// Starts python3 -m dbusmock with `args` (--template NAME, or NAME PATH INTERFACE) and the bus
// addresses in `env`, and waits until it owns `service` on `bus`; null when it did not.
std::unique_ptr<Process> startDbusMock(QDBusConnection& bus, const QString& service,
                                       const std::vector<std::string>& args,
                                       const std::vector<std::string>& env);

} // namespace testsupport
