#include "kwin_focus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include "platform/program_data.h"

namespace keyglide {

namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");
const QString scriptingPath = QStringLiteral("/Scripting");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
constexpr int timeoutMs = 2000;

QDBusMessage scripting(const QString& method, const QVariantList& args = {}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kwinService, scriptingPath, scriptingInterface, method);
    call.setArguments(args);
    return call;
}

} // namespace

const char* KWinFocusProbe::path = "/app/keyglide/Keyglide/KWin";
const char* KWinFocusProbe::pluginName = "app.keyglide.Keyglide.focus";

KWinFocusProbe::KWinFocusProbe(const QDBusConnection& bus, QString scriptPath, ClassResolver resolver,
                               QString service, QObject* parent)
    : FocusProbe(parent), m_bus(bus), m_script(std::move(scriptPath)), m_resolver(std::move(resolver)),
      m_service(std::move(service)), m_kwin(bus, kwinService),
      m_ours(m_service, bus, QDBusServiceWatcher::WatchForRegistration) {
    if (m_script.isEmpty()) m_script = installedScript();
    if (!m_bus.isConnected() || m_script.isEmpty()) return;
    m_registered =
        m_bus.registerObject(QString::fromLatin1(path), this, QDBusConnection::ExportScriptableSlots);
    if (!m_registered) return;
    connect(&m_kwin, &BusPeer::ownerChanged, this, &KWinFocusProbe::kwinChanged);
    connect(&m_ours, &QDBusServiceWatcher::serviceRegistered, this, &KWinFocusProbe::startWhenReachable);
    startWhenReachable();
}

KWinFocusProbe::~KWinFocusProbe() {
    unloadScript();
    if (m_registered) m_bus.unregisterObject(QString::fromLatin1(path));
}

bool KWinFocusProbe::present(const QDBusConnection& bus) {
    if (!bus.isConnected() || !bus.interface()) return false;
    return bus.interface()->isServiceRegistered(kwinService).value();
}

QString KWinFocusProbe::installedScript() {
    return programDataPath(QStringLiteral("kwin/focus.js"));
}

// The script calls this program by its bus name: it is loaded once that name is ours, so that
// its first report (the window active at its start) arrives.
void KWinFocusProbe::startWhenReachable() {
    if (m_loaded || m_kwin.owner().isEmpty() || !m_bus.interface()) return;
    QDBusReply<QString> owner = m_bus.interface()->serviceOwner(m_service);
    if (!owner.isValid() || owner.value() != m_bus.baseService()) return;
    startScript();
}

void KWinFocusProbe::startScript() {
    const QString plugin = QString::fromLatin1(pluginName);
    // One left behind by a run that did not quit would report twice.
    QDBusReply<bool> loaded =
        m_bus.call(scripting(QStringLiteral("isScriptLoaded"), {plugin}), QDBus::Block, timeoutMs);
    if (loaded.isValid() && loaded.value())
        m_bus.call(scripting(QStringLiteral("unloadScript"), {plugin}), QDBus::Block, timeoutMs);
    QDBusReply<int> id =
        m_bus.call(scripting(QStringLiteral("loadScript"), {m_script, plugin}), QDBus::Block, timeoutMs);
    if (!id.isValid() || id.value() < 0) return;
    m_loaded = true;
    QDBusMessage started = m_bus.call(scripting(QStringLiteral("start")), QDBus::Block, timeoutMs);
    m_running = started.type() == QDBusMessage::ReplyMessage;
}

void KWinFocusProbe::unloadScript() {
    if (!m_loaded) return;
    m_loaded = m_running = false;
    if (m_kwin.owner().isEmpty()) return;
    m_bus.call(scripting(QStringLiteral("unloadScript"), {QString::fromLatin1(pluginName)}), QDBus::Block,
               timeoutMs);
}

// KWin went away (its script with it) or came back: the script runs in the new one.
void KWinFocusProbe::kwinChanged(const QString& owner) {
    m_loaded = m_running = false;
    setFront(std::nullopt);
    if (!owner.isEmpty()) startWhenReachable();
}

void KWinFocusProbe::WindowActivated(const QString& desktopFileName, const QString& resourceClass,
                                     const QString& pid) {
    if (calledFromDBus() && !m_kwin.is(message().service())) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only KWin reports the active window."));
        return;
    }
    QString name = desktopFileName;
    if (name.endsWith(QLatin1String(".desktop"))) name.chop(8);
    if (name.isEmpty()) name = resourceClass;
    bool ok = false;
    const qlonglong number = pid.toLongLong(&ok);
    if (name.isEmpty() && (!ok || number <= 0)) {
        setFront(std::nullopt);
        return;
    }
    FrontApplication front;
    front.id = name.toStdString();
    if (m_resolver && !front.id.empty()) front.id = m_resolver(front.id);
    front.pid = ok && number > 0 ? number : 0;
    setFront(std::move(front));
}

std::optional<FrontApplication> KWinFocusProbe::frontmost() {
    return m_front;
}

void KWinFocusProbe::setFront(std::optional<FrontApplication> front) {
    const bool changed = front.has_value() != m_front.has_value() ||
                         (front && (front->id != m_front->id || front->pid != m_front->pid));
    m_front = std::move(front);
    if (changed) emit activated();
}

} // namespace keyglide
