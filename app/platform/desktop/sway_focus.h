#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "platform/desktop/event_socket.h"
#include "platform/platform.h"

namespace keyglide {

// The focused window of sway (or i3) through its IPC socket: window and workspace events on one
// connection, get_tree on another for the state at start and after a workspace change.
class SwayFocusProbe : public FocusProbe {
    Q_OBJECT
public:
    using ClassResolver = std::function<std::string(const std::string& appIdOrClass)>;

    // An empty path means $SWAYSOCK (then $I3SOCK).
    explicit SwayFocusProbe(const QString& socketPath = {}, ClassResolver resolver = {},
                            QObject* parent = nullptr);

    std::optional<FrontApplication> frontmost() override;
    bool available() const override;

private:
    void lost();
    void handleEvent(uint32_t type, const QByteArray& payload);
    void refreshFromTree();
    void setFront(std::optional<FrontApplication> front, qint64 containerId);
    std::optional<FrontApplication> applicationOf(const QJsonObject& container) const;
    std::optional<QByteArray> request(uint32_t type, const QByteArray& payload) const;

    QString m_path;
    ClassResolver m_resolver;
    EventSocket m_events;
    std::optional<FrontApplication> m_front;
    qint64 m_focusedId = -1;
};

} // namespace keyglide
