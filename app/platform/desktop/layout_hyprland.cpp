#include "layout_hyprland.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "hyprland_focus.h"

namespace keyglide {

namespace {

constexpr int timeoutMs = 2000;
constexpr char layoutEvent[] = "activelayout>>";

} // namespace

HyprlandLayoutSource::HyprlandLayoutSource(const QString& folder, QObject* parent)
    : LayoutSource(parent), m_folder(folder.isEmpty() ? HyprlandFocusProbe::instanceFolder() : folder),
      m_events([this](QByteArray& buffer) {
          takeEvents(buffer);
          return true;
      }) {
    // No handler for a lost connection: when Hyprland goes away, the layout last known stays.
    if (m_folder.isEmpty()) return;
    if (!m_events.open((m_folder + QStringLiteral("/.socket2.sock")).toStdString(), {}, timeoutMs)) return;
    readDevices();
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

void HyprlandLayoutSource::takeEvents(QByteArray& buffer) {
    QByteArray line;
    while (m_lines.take(buffer, line)) {
        if (!line.startsWith(layoutEvent)) continue;
        // Layout names may hold commas ("English (US, intl., with dead keys)"), keyboard names
        // do not: the layout is everything after the first one.
        QByteArray data = line.mid(qsizetype(sizeof layoutEvent) - 1);
        qsizetype comma = data.indexOf(',');
        if (comma < 0) continue;
        QByteArray layout = data.mid(comma + 1);
        if (!layout.isEmpty()) publish({std::nullopt, QString::fromUtf8(layout).toStdString()});
    }
}

} // namespace keyglide
