#include "layout_sway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>

#include "i3_ipc.h"
#include "unix_socket.h"

namespace keyglide {

namespace {

constexpr int timeoutMs = 2000;

bool isKeyboard(const QJsonObject& input) {
    return input.value(QStringLiteral("type")).toString() == QLatin1String("keyboard") &&
           input.contains(QStringLiteral("xkb_active_layout_name"));
}

} // namespace

SwayLayoutSource::SwayLayoutSource(const QString& socketPath, QObject* parent)
    : LayoutSource(parent), m_path(socketPath) {
    if (m_path.isEmpty()) m_path = qEnvironmentVariable("SWAYSOCK");
    if (m_path.isEmpty()) return;
    m_events = unix_socket::connectTo(m_path.toStdString(), timeoutMs);
    if (m_events < 0) return;
    // Subscribed before asking, so that no switch falls between the answer and the events.
    if (!unix_socket::writeAll(m_events, i3_ipc::message(i3_ipc::subscribeType, R"(["input"])"), timeoutMs)) {
        lost();
        return;
    }
    m_notifier = new QSocketNotifier(m_events, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SwayLayoutSource::readEvents);
    readInputs();
}

SwayLayoutSource::~SwayLayoutSource() {
    delete m_notifier;
    unix_socket::close(m_events);
}

void SwayLayoutSource::lost() {
    delete m_notifier;
    m_notifier = nullptr;
    unix_socket::close(m_events);
    m_events = -1;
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

void SwayLayoutSource::readEvents() {
    if (m_events < 0) return;
    if (!unix_socket::readAvailable(m_events, m_buffer)) {
        // The compositor went away; the layout last known stays.
        lost();
        return;
    }
    uint32_t type = 0;
    QByteArray payload;
    while (i3_ipc::takeMessage(m_buffer, type, payload)) handleEvent(type, payload);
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
