#include "layout_hyprland.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include "hyprland_focus.h"
#include "unix_socket.h"

namespace keyglide {

namespace {

constexpr int timeoutMs = 2000;
constexpr char layoutEvent[] = "activelayout>>";

} // namespace

HyprlandLayoutSource::HyprlandLayoutSource(const QString& folder, QObject* parent)
    : LayoutSource(parent), m_folder(folder.isEmpty() ? HyprlandFocusProbe::instanceFolder() : folder) {
    if (m_folder.isEmpty()) return;
    m_events = unix_socket::connectTo((m_folder + QStringLiteral("/.socket2.sock")).toStdString(), timeoutMs);
    if (m_events < 0) return;
    m_notifier = new QSocketNotifier(m_events, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HyprlandLayoutSource::readEvents);
    readDevices();
}

HyprlandLayoutSource::~HyprlandLayoutSource() {
    delete m_notifier;
    unix_socket::close(m_events);
}

void HyprlandLayoutSource::lost() {
    delete m_notifier;
    m_notifier = nullptr;
    unix_socket::close(m_events);
    m_events = -1;
}

void HyprlandLayoutSource::readDevices() {
    auto reply = hyprlandRequest(m_folder, "j/devices");
    if (!reply) return;
    const QJsonArray keyboards =
        QJsonDocument::fromJson(*reply).object().value(QStringLiteral("keyboards")).toArray();
    // The main keyboard is the one whose layout Hyprland reports; older versions do not mark
    // one, and then the first stands in.
    QString name;
    for (const QJsonValue& value : keyboards) {
        QJsonObject keyboard = value.toObject();
        QString keymap = keyboard.value(QStringLiteral("active_keymap")).toString();
        if (keymap.isEmpty()) continue;
        if (name.isEmpty()) name = keymap;
        if (keyboard.value(QStringLiteral("main")).toBool()) {
            name = keymap;
            break;
        }
    }
    if (!name.isEmpty()) publish({std::nullopt, name.toStdString()});
}

void HyprlandLayoutSource::readEvents() {
    if (m_events < 0) return;
    if (!unix_socket::readAvailable(m_events, m_buffer)) {
        // Hyprland went away; the layout last known stays.
        lost();
        return;
    }
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        if (!line.startsWith(layoutEvent)) continue;
        // Layout names may hold commas ("English (US, intl., with dead keys)"), keyboard names
        // do not: the layout is everything after the first one.
        QByteArray data = line.mid(qsizetype(sizeof layoutEvent) - 1);
        qsizetype comma = data.indexOf(',');
        if (comma < 0) continue;
        QByteArray layout = data.mid(comma + 1);
        if (!layout.isEmpty()) publish({std::nullopt, QString::fromUtf8(layout).toStdString()});
    }
    // A line without its end would grow forever if the compositor misbehaved.
    if (m_buffer.size() > 1 << 20) m_buffer.clear();
}

} // namespace keyglide
