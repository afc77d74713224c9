#include "gnome_shell.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <unistd.h>

namespace keyglide {

namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");

template <class T> std::optional<T> take(const QVariantMap& map, const char* key, QMetaType::Type type) {
    auto found = map.constFind(QLatin1String(key));
    if (found == map.constEnd() || found->metaType().id() != type) return std::nullopt;
    return found->value<T>();
}

std::string text(const QVariantMap& map, const char* key) {
    return take<QString>(map, key, QMetaType::QString).value_or(QString()).toStdString();
}

} // namespace

const char* GnomeShellPeer::path = "/app/keyglide/Keyglide/GnomeShell";

GnomeShellPeer::GnomeShellPeer(const QDBusConnection& bus, QObject* parent, ShellCheck check)
    : QObject(parent), m_bus(bus), m_shell(bus, shellService), m_check(std::move(check)) {
    if (!m_bus.isConnected()) return;
    m_registered =
        m_bus.registerObject(QString::fromLatin1(path), this, QDBusConnection::ExportScriptableSlots);
    connect(&m_shell, &BusPeer::ownerChanged, this, &GnomeShellPeer::ownerChanged);
}

bool GnomeShellPeer::isGnomeShell(const PeerProcess& process) {
    return process.uid == ::getuid() && isSystemProgram(process.executable, "gnome-shell");
}

void GnomeShellPeer::ownerChanged(const QString& owner) {
    // Asked before anything else is read: the bus sends the change before any call of the new owner.
    const bool wasDoubted = m_doubted;
    if (!owner.isEmpty()) {
        const std::optional<PeerProcess> process = peerProcess(m_bus, owner);
        m_doubted = !process || !m_check || !m_check(*process);
    }
    // The extension goes with the Shell that ran it; the next one reports afresh.
    const bool same = m_doubted == wasDoubted && !m_running && m_state == GnomeShellState{};
    m_running = false;
    m_state = {};
    if (!same) emit changed();
}

GnomeShellPeer::~GnomeShellPeer() {
    if (m_registered) m_bus.unregisterObject(QString::fromLatin1(path));
}

bool GnomeShellPeer::present(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(shellService).value();
}

bool GnomeShellPeer::fromShell() {
    if (!calledFromDBus() || (!m_doubted && m_shell.is(message().service()))) return true;
    sendErrorReply(QDBusError::AccessDenied,
                   m_doubted ? QStringLiteral("The owner of org.gnome.Shell is not GNOME Shell.")
                             : QStringLiteral("Only GNOME Shell reports its state."));
    return false;
}

void GnomeShellPeer::Update(const QVariantMap& map) {
    if (!fromShell()) return;
    GnomeShellState state;
    state.appId = text(map, "app-id");
    if (state.appId.size() > 8 && state.appId.ends_with(".desktop"))
        state.appId.resize(state.appId.size() - 8);
    state.wmClass = text(map, "wm-class");
    state.pid = std::max<qlonglong>(0, take<qlonglong>(map, "pid", QMetaType::LongLong).value_or(0));
    state.secure = take<bool>(map, "secure", QMetaType::Bool).value_or(false);
    state.sourceIndex = take<uint>(map, "source-index", QMetaType::UInt);
    state.sourceType = text(map, "source-type");
    state.sourceId = text(map, "source-id");
    state.sourceName = text(map, "source-name");
    set(true, std::move(state));
}

void GnomeShellPeer::Stop() {
    if (!fromShell()) return;
    set(false, {});
}

void GnomeShellPeer::set(bool running, GnomeShellState state) {
    if (running == m_running && state == m_state) return;
    m_running = running;
    m_state = std::move(state);
    emit changed();
}

GnomeFocusProbe::GnomeFocusProbe(GnomeShellPeer& peer, ClassResolver resolver, QObject* parent)
    : FocusProbe(parent), m_peer(peer), m_resolver(std::move(resolver)) {
    connect(&m_peer, &GnomeShellPeer::changed, this, &GnomeFocusProbe::update);
    update();
}

void GnomeFocusProbe::update() {
    std::optional<FrontApplication> front;
    const GnomeShellState& state = m_peer.state();
    if (m_peer.running() && (!state.appId.empty() || !state.wmClass.empty() || state.pid > 0)) {
        front = FrontApplication{state.appId, state.pid};
        // The tracker matched the window to its desktop file already; a bare class is looked up.
        if (front->id.empty() && !state.wmClass.empty())
            front->id = m_resolver ? m_resolver(state.wmClass) : state.wmClass;
    }
    const bool changed = front.has_value() != m_front.has_value() ||
                         (front && (front->id != m_front->id || front->pid != m_front->pid));
    m_front = std::move(front);
    if (changed) emit activated();
}

GnomeLayoutSource::GnomeLayoutSource(GnomeShellPeer& peer, QObject* parent)
    : LayoutSource(parent), m_peer(peer) {
    connect(&m_peer, &GnomeShellPeer::changed, this, &GnomeLayoutSource::update);
    update();
}

void GnomeLayoutSource::update() {
    const GnomeShellState& state = m_peer.state();
    if (!m_peer.running() || (!state.sourceIndex && state.sourceName.empty())) return;
    publish({state.sourceIndex, state.sourceName});
}

} // namespace keyglide
