#include "layout_sway.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "i3_ipc.h"

namespace keyglide {

namespace {

constexpr int timeoutMs = 2000;

bool isKeyboard(const QJsonObject& input) {
    return input.value(QStringLiteral("type")).toString() == QLatin1String("keyboard") &&
           input.contains(QStringLiteral("xkb_active_layout_name"));
}

} // namespace

SwayLayoutSource::SwayLayoutSource(const QString& socketPath, QObject* parent)
    : LayoutSource(parent), m_path(socketPath), m_events([this](QByteArray& buffer) {
          uint32_t type = 0;
          QByteArray payload;
          while (i3_ipc::takeMessage(buffer, type, payload)) handleEvent(type, payload);
          return i3_ipc::inStep(buffer);
      }) {
    // No handler for a lost connection: when the compositor goes away, the layout last known stays.
    if (m_path.isEmpty()) m_path = qEnvironmentVariable("SWAYSOCK");
    if (m_path.isEmpty()) return;
    // Subscribed before asking, so that no switch falls between the answer and the events.
    if (!m_events.open(m_path.toStdString(), i3_ipc::message(i3_ipc::subscribeType, R"(["input"])"),
                       timeoutMs))
        return;
    readInputs();
}

void SwayLayoutSource::readInputs() {
    auto reply = i3_ipc::request(m_path.toStdString(), i3_ipc::getInputsType, {}, timeoutMs);
    if (!reply) return;
    // Every keyboard has its own layout state; the ones with a choice of layouts are the ones
    // the user types on (power buttons and the like have one).
    QJsonObject chosen;
    qsizetype most = -1;
    for (const QJsonValue& value : QJsonDocument::fromJson(*reply).array()) {
        QJsonObject input = value.toObject();
        if (!isKeyboard(input)) continue;
        qsizetype layouts = input.value(QStringLiteral("xkb_layout_names")).toArray().size();
        if (layouts > most) {
            most = layouts;
            chosen = input;
        }
    }
    if (most >= 0) useKeyboard(chosen);
}

void SwayLayoutSource::useKeyboard(const QJsonObject& input) {
    ActiveLayout layout;
    layout.name = input.value(QStringLiteral("xkb_active_layout_name")).toString().toStdString();
    const QJsonValue index = input.value(QStringLiteral("xkb_active_layout_index"));
    if (index.isDouble() && index.toInteger(-1) >= 0) layout.index = uint32_t(index.toInteger());
    if (layout.name.empty() && !layout.index) return;
    publish(std::move(layout));
}

void SwayLayoutSource::handleEvent(uint32_t type, const QByteArray& payload) {
    if (type != i3_ipc::inputEvent) return; // the subscription's own reply
    QJsonObject event = QJsonDocument::fromJson(payload).object();
    const QString change = event.value(QStringLiteral("change")).toString();
    if (change != QLatin1String("xkb_layout") && change != QLatin1String("xkb_keymap")) return;
    QJsonObject input = event.value(QStringLiteral("input")).toObject();
    if (isKeyboard(input)) useKeyboard(input);
}

} // namespace keyglide
