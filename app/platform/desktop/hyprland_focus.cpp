#include "hyprland_focus.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "unix_socket.h"

namespace keyglide {

namespace {

constexpr int timeoutMs = 2000;

bool startsWith(const QByteArray& line, const char* prefix) {
    return line.startsWith(prefix);
}

} // namespace

std::optional<QByteArray> hyprlandRequest(const QString& folder, const QByteArray& command) {
    int fd = unix_socket::connectTo((folder + QStringLiteral("/.socket.sock")).toStdString(), timeoutMs);
    if (fd < 0) return std::nullopt;
    std::optional<QByteArray> reply;
    if (unix_socket::writeAll(fd, command, timeoutMs))
        reply = unix_socket::readToEnd(fd, timeoutMs, maxBuffered);
    unix_socket::close(fd);
    return reply;
}

QString HyprlandFocusProbe::instanceFolder() {
    const QString signature = qEnvironmentVariable("HYPRLAND_INSTANCE_SIGNATURE");
    // The signature names a folder; it must not climb out of it.
    if (signature.isEmpty() || signature.contains(QLatin1Char('/')) || signature == QLatin1String(".."))
        return {};
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        QString folder = runtime + QStringLiteral("/hypr/") + signature;
        if (QFileInfo::exists(folder + QStringLiteral("/.socket2.sock"))) return folder;
    }
    QString legacy = QStringLiteral("/tmp/hypr/") + signature;
    if (QFileInfo::exists(legacy + QStringLiteral("/.socket2.sock"))) return legacy;
    return {};
}

HyprlandFocusProbe::HyprlandFocusProbe(const QString& folder, ClassResolver resolver, QObject* parent)
    : FocusProbe(parent), m_folder(folder.isEmpty() ? instanceFolder() : folder),
      m_resolver(std::move(resolver)), m_events(
                                           [this](QByteArray& buffer) {
                                               takeEvents(buffer);
                                               return true;
                                           },
                                           [this] { lost(); }) {
    if (m_folder.isEmpty()) return;
    if (!m_events.open((m_folder + QStringLiteral("/.socket2.sock")).toStdString(), {}, timeoutMs)) return;
    refresh();
}

std::optional<FrontApplication> HyprlandFocusProbe::frontmost() {
    m_events.read();
    return m_front;
}

// Hyprland went away: nothing is in front any more.
void HyprlandFocusProbe::lost() {
    bool had = m_front.has_value();
    m_front.reset();
    if (had) emit activated();
}

void HyprlandFocusProbe::takeEvents(QByteArray& buffer) {
    // Lines are "EVENT>>DATA"; only whether the active window changed matters here (the data
    // of activewindow carries the title, which is not looked at).
    bool changed = false;
    QByteArray line;
    while (m_lines.take(buffer, line)) {
        if (startsWith(line, "activewindow>>") || startsWith(line, "activewindowv2>>") ||
            startsWith(line, "closewindow>>"))
            changed = true;
    }
    if (changed) refresh();
}

void HyprlandFocusProbe::refresh() {
    std::optional<FrontApplication> front;
    if (auto reply = request("j/activewindow")) {
        QJsonObject window = QJsonDocument::fromJson(*reply).object();
        if (!window.isEmpty() && window.contains(QStringLiteral("class"))) {
            FrontApplication app;
            app.id = window.value(QStringLiteral("class")).toString().toStdString();
            if (app.id.empty())
                app.id = window.value(QStringLiteral("initialClass")).toString().toStdString();
            app.pid = window.value(QStringLiteral("pid")).toInteger();
            if (app.pid < 0) app.pid = 0;
            if (m_resolver && !app.id.empty()) app.id = m_resolver(app.id);
            front = app;
        }
    }
    bool changed = front.has_value() != m_front.has_value() ||
                   (front && (front->id != m_front->id || front->pid != m_front->pid));
    m_front = std::move(front);
    if (changed) emit activated();
}

std::optional<QByteArray> HyprlandFocusProbe::request(const QByteArray& command) const {
    return hyprlandRequest(m_folder, command);
}

} // namespace keyglide
