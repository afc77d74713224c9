#include "gnome_extension.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include "platform/dbus/gnome_shell_settings.h"
#include "platform/program_data.h"

namespace keyglide {

namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString extensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");
constexpr int timeoutMs = 2000;
// 45 brought the module form.
constexpr int firstModuleShell = 45;

bool copyFile(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(in.readAll());
    return in.error() == QFileDevice::NoError && out.commit();
}

// Whether the metadata in `folder` lists Shell `major` among its shell-version entries.
bool namesShell(const QString& folder, int major) {
    QFile file(folder + QStringLiteral("/metadata.json"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QJsonArray versions =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("shell-version")).toArray();
    for (const QJsonValue& version : versions)
        if (version.toString().section(QLatin1Char('.'), 0, 0).toInt() == major) return true;
    return false;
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
    QDBusMessage call = QDBusMessage::createMethodCall(shellService, shellPath, extensionsInterface,
                                                       QStringLiteral("GetExtensionInfo"));
    call << QString::fromLatin1(gnomeExtensionUuid);
    QDBusReply<QVariantMap> reply = bus.call(call, QDBus::Block, timeoutMs);
    if (!reply.isValid()) return GnomeExtensionState::unavailable;
    const QVariantMap info = reply.value();
    if (info.isEmpty()) {
        const QString files = folder.isEmpty() ? gnomeExtensionFolder() : folder;
        return QFileInfo(files + QStringLiteral("/metadata.json")).isFile() &&
                       QFileInfo(files + QStringLiteral("/extension.js")).isFile()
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

GnomeExtensionForm gnomeExtensionForm(int shellMajor) {
    return shellMajor >= firstModuleShell ? GnomeExtensionForm::esm : GnomeExtensionForm::legacy;
}

QString gnomeExtensionFormName(GnomeExtensionForm form) {
    return form == GnomeExtensionForm::esm ? QStringLiteral("esm") : QStringLiteral("legacy");
}

bool installGnomeExtension(int shellMajor, const QString& target, const QString& forms) {
    const QString root = forms.isEmpty() ? programDataPath(QStringLiteral("gnome-shell")) : forms;
    if (root.isEmpty()) return false;
    const QString from = root + QLatin1Char('/') + gnomeExtensionFormName(gnomeExtensionForm(shellMajor)) +
                         QLatin1Char('/') + QLatin1String(gnomeExtensionUuid);
    if (!namesShell(from, shellMajor) || !QDir().mkpath(target)) return false;
    // metadata.json last: until it is there, a Shell that starts meanwhile sees no extension.
    for (const char* name : {"extension.js", "bridge.js", "feather-symbolic.svg", "metadata.json"}) {
        const QString file = QLatin1Char('/') + QLatin1String(name);
        if (!copyFile(from + file, target + file)) return false;
    }
    return true;
}

bool installGnomeExtension(const QDBusConnection& bus) {
    const std::optional<int> major = gnomeShellMajorVersion(bus);
    return major && installGnomeExtension(*major, gnomeExtensionFolder());
}

bool enableGnomeExtension(const QDBusConnection& bus) {
    QDBusMessage call = QDBusMessage::createMethodCall(shellService, shellPath, extensionsInterface,
                                                       QStringLiteral("EnableExtension"));
    call << QString::fromLatin1(gnomeExtensionUuid);
    QDBusReply<bool> reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.isValid() && reply.value()) return true;
    return enableInShellSettings(gnomeExtensionUuid);
}

GnomeExtensionSetup addGnomeExtension(const QDBusConnection& bus) {
    const GnomeExtensionState before = gnomeExtensionState(bus);
    switch (before) {
    case GnomeExtensionState::unavailable:
        return GnomeExtensionSetup::failed;
    case GnomeExtensionState::enabled:
        return GnomeExtensionSetup::running;
    case GnomeExtensionState::disabled:
        break; // the Shell has read it: turning it on is enough
    case GnomeExtensionState::notInstalled:
    case GnomeExtensionState::installed:
    case GnomeExtensionState::failed:
        if (!installGnomeExtension(bus)) return GnomeExtensionSetup::failed;
        break;
    }
    if (!enableGnomeExtension(bus)) return GnomeExtensionSetup::failed;
    return gnomeExtensionState(bus) == GnomeExtensionState::enabled ? GnomeExtensionSetup::running
                                                                    : GnomeExtensionSetup::nextLogin;
}

TopBarOffer topBarOffer(GnomeExtensionState state, std::optional<GnomeExtensionSetup> added) {
    switch (state) {
    case GnomeExtensionState::unavailable:
    case GnomeExtensionState::enabled:
        return TopBarOffer::none;
    case GnomeExtensionState::installed:
        return TopBarOffer::nextLogin;
    case GnomeExtensionState::notInstalled:
    case GnomeExtensionState::disabled:
    case GnomeExtensionState::failed:
        break;
    }
    if (added == GnomeExtensionSetup::failed) return TopBarOffer::failed;
    // Laid out anew over one that failed: the Shell still has the old one until it starts again.
    if (added == GnomeExtensionSetup::nextLogin) return TopBarOffer::nextLogin;
    return TopBarOffer::add;
}

GnomeTopBar::GnomeTopBar(const QDBusConnection& bus, bool wayland, QObject* parent)
    : QObject(parent), m_bus(bus), m_wayland(wayland), m_shell(bus, shellService) {
    if (m_bus.isConnected())
        m_bus.connect(shellService, shellPath, extensionsInterface, QStringLiteral("ExtensionStateChanged"),
                      this, SLOT(stateChanged(QString, QVariantMap)));
    connect(&m_shell, &BusPeer::ownerChanged, this, [this] {
        // Another Shell has read the extensions afresh.
        m_added.reset();
        m_state = gnomeExtensionState(m_bus);
        emit changed();
    });
    m_state = gnomeExtensionState(m_bus);
}

void GnomeTopBar::add() {
    m_added = addGnomeExtension(m_bus);
    m_state = gnomeExtensionState(m_bus);
    emit changed();
}

void GnomeTopBar::stateChanged(const QString& uuid, const QVariantMap&) {
    if (uuid == QLatin1String(gnomeExtensionUuid)) update();
}

void GnomeTopBar::update() {
    const GnomeExtensionState state = gnomeExtensionState(m_bus);
    if (state == m_state) return;
    m_state = state;
    emit changed();
}

} // namespace keyglide
