#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QByteArray>
#include <QString>

#include "platform/desktop/event_socket.h"
#include "platform/platform.h"

namespace keyglide {

// One request on the instance's request socket (.socket.sock in `folder`): the whole reply, or
// nothing when the socket does not answer in time.
std::optional<QByteArray> hyprlandRequest(const QString& folder, const QByteArray& command);

// The active window of Hyprland: its event socket (.socket2.sock) says when the active window
// changes, and its request socket (.socket.sock) answers "j/activewindow" with class and pid.
class HyprlandFocusProbe : public FocusProbe {
    Q_OBJECT
public:
    using ClassResolver = std::function<std::string(const std::string& windowClass)>;

    // `folder` holds the two sockets; empty means the running instance's folder
    // ($XDG_RUNTIME_DIR/hypr/$HYPRLAND_INSTANCE_SIGNATURE, or /tmp/hypr/… of older versions).
    explicit HyprlandFocusProbe(const QString& folder = {}, ClassResolver resolver = {},
                                QObject* parent = nullptr);

    std::optional<FrontApplication> frontmost() override;
    bool available() const override { return m_events.isOpen(); }

    static QString instanceFolder();

private:
    void takeEvents(QByteArray& buffer);
    void refresh();
    void lost();
    std::optional<QByteArray> request(const QByteArray& command) const;

    QString m_folder;
    ClassResolver m_resolver;
    LineFramer m_lines;
    EventSocket m_events;
    std::optional<FrontApplication> m_front;
};

} // namespace keyglide
