#include "sway_focus.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "i3_ipc.h"

namespace keyglide {

namespace {

constexpr int timeoutMs = 2000;

// The focused node of a tree, depth first through tiled and floating children.
std::optional<QJsonObject> focusedNode(const QJsonObject& node) {
    if (node.value(QStringLiteral("focused")).toBool()) return node;
    for (const char* key : {"nodes", "floating_nodes"}) {
        for (const QJsonValue& child : node.value(QLatin1String(key)).toArray())
            if (auto found = focusedNode(child.toObject())) return found;
    }
    return std::nullopt;
}

} // namespace

SwayFocusProbe::SwayFocusProbe(const QString& socketPath, ClassResolver resolver, QObject* parent)
    : FocusProbe(parent), m_path(socketPath), m_resolver(std::move(resolver)),
      m_events(
          [this](QByteArray& buffer) {
              uint32_t type = 0;
              QByteArray payload;
              while (i3_ipc::takeMessage(buffer, type, payload)) handleEvent(type, payload);
              return i3_ipc::inStep(buffer);
          },
          [this] { lost(); }) {
    if (m_path.isEmpty()) m_path = qEnvironmentVariable("SWAYSOCK");
    if (m_path.isEmpty()) m_path = qEnvironmentVariable("I3SOCK");
    if (m_path.isEmpty()) return;
    if (!m_events.open(m_path.toStdString(),
                       i3_ipc::message(i3_ipc::subscribeType, R"(["window","workspace"])"), timeoutMs))
        return;
    refreshFromTree();
}

// The compositor went away: nothing is in front any more.
void SwayFocusProbe::lost() {
    bool had = m_front.has_value();
    m_front.reset();
    if (had) emit activated();
}

bool SwayFocusProbe::available() const {
    return m_events.isOpen();
}

std::optional<FrontApplication> SwayFocusProbe::frontmost() {
    if (!available()) return std::nullopt;
    // Events already on the socket are applied before answering.
    m_events.read();
    return m_front;
}

std::optional<FrontApplication> SwayFocusProbe::applicationOf(const QJsonObject& container) const {
    const QString type = container.value(QStringLiteral("type")).toString();
    if (type != QLatin1String("con") && type != QLatin1String("floating_con")) return std::nullopt;
    FrontApplication app;
    app.pid = container.value(QStringLiteral("pid")).toInteger();
    QString id = container.value(QStringLiteral("app_id")).toString();
    // XWayland windows have no app_id; their X class stands in.
    if (id.isEmpty())
        id = container.value(QStringLiteral("window_properties"))
                 .toObject()
                 .value(QStringLiteral("class"))
                 .toString();
    if (id.isEmpty() && app.pid == 0) return std::nullopt; // a split container, not a window
    app.id = id.toStdString();
    if (m_resolver && !app.id.empty()) app.id = m_resolver(app.id);
    return app;
}

void SwayFocusProbe::setFront(std::optional<FrontApplication> front, qint64 containerId) {
    bool changed = front.has_value() != m_front.has_value() ||
                   (front && (front->id != m_front->id || front->pid != m_front->pid));
    m_front = std::move(front);
    m_focusedId = containerId;
    if (changed) emit activated();
}

void SwayFocusProbe::refreshFromTree() {
    auto tree = request(i3_ipc::getTreeType, {});
    if (!tree) return;
    QJsonObject root = QJsonDocument::fromJson(*tree).object();
    auto node = focusedNode(root);
    if (!node) {
        setFront(std::nullopt, -1);
        return;
    }
    setFront(applicationOf(*node), node->value(QStringLiteral("id")).toInteger(-1));
}

void SwayFocusProbe::handleEvent(uint32_t type, const QByteArray& payload) {
    if (!(type & i3_ipc::eventBit)) return; // the subscription's own reply
    QJsonObject event = QJsonDocument::fromJson(payload).object();
    const QString change = event.value(QStringLiteral("change")).toString();
    if (type == i3_ipc::windowEvent) {
        QJsonObject container = event.value(QStringLiteral("container")).toObject();
        qint64 id = container.value(QStringLiteral("id")).toInteger(-1);
        if (change == QLatin1String("focus")) {
            setFront(applicationOf(container), id);
        } else if (change == QLatin1String("close") && id == m_focusedId) {
            refreshFromTree();
        } else if (id == m_focusedId && change != QLatin1String("title")) {
            // A focused window that changes its app_id or goes fullscreen etc.
            if (container.value(QStringLiteral("focused")).toBool()) setFront(applicationOf(container), id);
        }
    } else if (type == i3_ipc::workspaceEvent && change == QLatin1String("focus")) {
        // Focus may have moved to an empty workspace, which sends no window event.
        refreshFromTree();
    }
}

std::optional<QByteArray> SwayFocusProbe::request(uint32_t type, const QByteArray& payload) const {
    return i3_ipc::request(m_path.toStdString(), type, payload, timeoutMs);
}

} // namespace keyglide
