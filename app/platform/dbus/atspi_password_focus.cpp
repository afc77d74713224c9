#include "atspi_password_focus.h"

#include "platform/dbus/gnome_shell.h"

#include <atomic>

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace keyglide {

namespace {

constexpr uint rolePasswordText = 40; // ATSPI_ROLE_PASSWORD_TEXT
// Bits of the state set (two 32-bit words) that GetState answers.
constexpr uint stateDefunct = 6, stateFocused = 12, stateShowing = 25;
const QString eventInterface = QStringLiteral("org.a11y.atspi.Event.Object");

QString connectionName() {
    static std::atomic<int> n{0};
    return QStringLiteral("keyglide-a11y-%1").arg(n++);
}

} // namespace

AtspiPasswordFocus::AtspiPasswordFocus(const QDBusConnection& session, QObject* parent)
    : QObject(parent), m_name(connectionName()) {
    if (!session.isConnected() || !session.interface() ||
        !session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    QDBusReply<QString> address = session.call(call, QDBus::Block, 2000);
    if (!address.isValid() || address.value().isEmpty()) return;
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), m_name);
    if (!bus.isConnected()) return;
    m_connected = bus.connect(QString(), QString(), eventInterface, QStringLiteral("StateChanged"), this,
                              SLOT(stateChanged(QDBusMessage)));
    // Toolkits send events only for what a listener registered.
    QDBusMessage registration = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
        QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
    registration << QStringLiteral("object:state-changed:focused");
    bus.asyncCall(registration);
    // An application that quits with a password field focused sends no focus-out.
    m_watcher = new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
        if (m_fields.contains(name)) end(name);
    });
}

AtspiPasswordFocus::~AtspiPasswordFocus() {
    delete m_watcher;
    QDBusConnection::disconnectFromBus(m_name);
}

void AtspiPasswordFocus::stateChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || args.at(0).toString() != QLatin1String("focused")) return;
    const bool gained = args.at(1).toInt() != 0;
    // The bus names the sender: an application speaks for the objects at its own name alone.
    const QString sender = message.service(), path = message.path();
    if (sender.isEmpty()) return;
    if (gained) {
        if (!m_fields.contains(sender)) m_watcher->addWatchedService(sender);
        askRole(sender, path);
    } else if (m_fields.contains(sender) && m_fields.value(sender).path == path) {
        end(sender);
    }
}

void AtspiPasswordFocus::end(const QString& sender) {
    if (m_fields.remove(sender) > 0) m_watcher->removeWatchedService(sender);
    emit settled();
}

void AtspiPasswordFocus::recheck() {
    for (auto field = m_fields.cbegin(); field != m_fields.cend(); ++field) {
        const QString sender = field.key();
        const unsigned generation = field->generation;
        QDBusMessage call = QDBusMessage::createMethodCall(
            sender, field->path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(m_name).asyncCall(call, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sender, generation] {
            watcher->deleteLater();
            // A focus event of the application came meanwhile, and told more than this answer.
            if (!m_fields.contains(sender) || m_fields.value(sender).generation != generation) return;
            QDBusPendingReply<QList<uint>> reply = *watcher;
            const QList<uint> words = reply.isValid() ? reply.value() : QList<uint>();
            auto has = [&words](uint bit) { return words.size() > 0 && (words.at(0) & (1u << bit)) != 0; };
            // An object that is gone, hidden or unfocused is no field being typed in; one that
            // cannot say is taken for gone, since nothing else will ever end it.
            if (!reply.isValid() || has(stateDefunct) || !has(stateShowing) || !has(stateFocused)) {
                end(sender);
                return;
            }
            emit settled();
        });
    }
}

void recheckOnFocusChanges(AtspiPasswordFocus& atspi, FocusProbe* focus, const GnomeShellPeer* shell) {
    if (focus) QObject::connect(focus, &FocusProbe::activated, &atspi, &AtspiPasswordFocus::recheck);
    if (shell)
        QObject::connect(shell, &GnomeShellPeer::changed, &atspi, [&atspi, shell] {
            if (!shell->running() || !shell->state().secure) atspi.recheck();
        });
}

void AtspiPasswordFocus::askRole(const QString& sender, const QString& path) {
    const unsigned generation = ++m_generation;
    // Until the answer comes, the application's new focus may be a password field.
    m_fields.insert(sender, Field{path, generation});
    QDBusMessage call = QDBusMessage::createMethodCall(
        sender, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
    // Asked without blocking: an application that hangs must not hang the count.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(m_name).asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, sender, generation] {
        watcher->deleteLater();
        // The application's focus moved on meanwhile, or it left.
        if (!m_fields.contains(sender) || m_fields.value(sender).generation != generation) return;
        QDBusPendingReply<uint> role = *watcher;
        if (role.isValid() && role.value() == rolePasswordText)
            emit settled();
        else
            end(sender);
    });
}

} // namespace keyglide
