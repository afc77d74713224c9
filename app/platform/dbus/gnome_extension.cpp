#include "gnome_extension.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/program_data.h"

namespace keyglide {

namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
constexpr int timeoutMs = 2000;
// Its metadata names 43 to 47; 45 brought the module form.
constexpr int firstModuleShell = 45;

bool copyFile(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(in.readAll());
    return in.error() == QFileDevice::NoError && out.commit();
}

} // namespace

QString gnomeExtensionFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/gnome-shell/extensions/") + QLatin1String(gnomeExtensionUuid);
}

QString gnomeExtensionEnableCommand() {
    return QStringLiteral("gnome-extensions enable ") + QLatin1String(gnomeExtensionUuid);
}

GnomeExtensionState gnomeExtensionState(const QDBusConnection& bus, const QString& folder) {
    if (!bus.isConnected()) return GnomeExtensionState::unavailable;
    QDBusMessage call =
        QDBusMessage::createMethodCall(shellService, shellPath, QStringLiteral("org.gnome.Shell.Extensions"),
                                       QStringLiteral("GetExtensionInfo"));
    call << QString::fromLatin1(gnomeExtensionUuid);
    QDBusReply<QVariantMap> reply = bus.call(call, QDBus::Block, timeoutMs);
    if (!reply.isValid()) return GnomeExtensionState::unavailable;
    const QVariantMap info = reply.value();
    if (info.isEmpty()) {
        const QString files = folder.isEmpty() ? gnomeExtensionFolder() : folder;
        return QFileInfo(files + QStringLiteral("/metadata.json")).isFile()
                   ? GnomeExtensionState::installed
                   : GnomeExtensionState::notInstalled;
    }
    // The Shell's extension states: 1 enabled (active), 8 enabling; 2 disabled, 6 initialized,
    // 7 disabling; 3 error, 4 out of date; 99 uninstalled.
    switch (info.value(QStringLiteral("state")).toInt()) {
    case 1:
    case 8:
        return GnomeExtensionState::enabled;
    case 2:
    case 6:
    case 7:
        return GnomeExtensionState::disabled;
    case 3:
    case 4:
        return GnomeExtensionState::failed;
    default:
        return GnomeExtensionState::notInstalled;
    }
}

std::optional<int> gnomeShellMajorVersion(const QDBusConnection& bus) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        shellService, shellPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.gnome.Shell") << QStringLiteral("ShellVersion");
    QDBusReply<QDBusVariant> reply = bus.call(call, QDBus::Block, timeoutMs);
    if (!reply.isValid()) return std::nullopt;
    bool ok = false;
    const int major = reply.value().variant().toString().section(QLatin1Char('.'), 0, 0).toInt(&ok);
    if (!ok || major <= 0) return std::nullopt;
    return major;
}

bool installGnomeExtension(const QDBusConnection& bus) {
    const std::optional<int> major = gnomeShellMajorVersion(bus);
    return major && installGnomeExtension(*major, gnomeExtensionFolder());
}

bool installGnomeExtension(int shellMajor, const QString& target, const QString& source) {
    const QString from =
        source.isEmpty() ? programDataPath(QStringLiteral("gnome-shell/") + QLatin1String(gnomeExtensionUuid))
                         : source;
    const QString icon = programDataPath(QStringLiteral("feather.svg"));
    if (from.isEmpty() || icon.isEmpty() || !QDir().mkpath(target)) return false;
    const QString form = shellMajor >= firstModuleShell ? QStringLiteral("esm") : QStringLiteral("legacy");
    if (!copyFile(from + QStringLiteral("/metadata.json"), target + QStringLiteral("/metadata.json")))
        return false;
    for (const char* name : {"extension.js", "bridge.js"}) {
        const QString file = QLatin1String(name);
        if (!copyFile(from + QLatin1Char('/') + form + QLatin1Char('/') + file,
                      target + QLatin1Char('/') + file))
            return false;
    }
    return copyFile(icon, target + QStringLiteral("/feather-symbolic.svg"));
}

} // namespace keyglide
