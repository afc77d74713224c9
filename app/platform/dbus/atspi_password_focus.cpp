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
        if (name == m_sender) end();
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
    const QString sender = message.service(), path = message.path();
    if (gained) {
        if (!m_sender.isEmpty() && m_sender != sender) m_watcher->removeWatchedService(m_sender);
        m_sender = sender;
        m_path = path;
        m_watcher->addWatchedService(sender);
        askRole(sender, path);
    } else if (sender == m_sender && path == m_path) {
        end();
    }
}

void AtspiPasswordFocus::end() {
    if (!m_sender.isEmpty()) m_watcher->removeWatchedService(m_sender);
    m_sender.clear();
    m_path.clear();
    m_password = false;
    ++m_generation;
    emit settled();
}

void AtspiPasswordFocus::recheck() {
    if (!m_password || m_sender.isEmpty()) return;
    const unsigned generation = m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(
        m_sender, m_path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(m_name).asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A focus event came meanwhile, and told more than this answer.
        if (generation != m_generation) return;
        QDBusPendingReply<QList<uint>> reply = *watcher;
        const QList<uint> words = reply.isValid() ? reply.value() : QList<uint>();
        auto has = [&words](uint bit) { return words.size() > 0 && (words.at(0) & (1u << bit)) != 0; };
        // An object that is gone, hidden or unfocused is no field being typed in; one that cannot
        // say is taken for gone, since nothing else will ever end it.
        if (!reply.isValid() || has(stateDefunct) || !has(stateShowing) || !has(stateFocused)) {
            end();
            return;
        }
        emit settled();
    });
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
    // Until the answer comes, the new focus may be a password field.
    m_password = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        sender, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
    // Asked without blocking: an application that hangs must not hang the count.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(m_name).asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_generation) return; // the focus moved on meanwhile
        QDBusPendingReply<uint> role = *watcher;
        m_password = role.isValid() && role.value() == rolePasswordText;
        emit settled();
    });
}

} // namespace keyglide
