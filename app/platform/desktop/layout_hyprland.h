#pragma once

#include <QByteArray>
#include <QString>

#include "platform/desktop/event_socket.h"
#include "platform/desktop/layout_source.h"

namespace keyglide {

// The active layout of Hyprland: "activelayout>>KEYBOARD,LAYOUT" lines on its event socket, and
// the keyboards' "active_keymap" in the reply to "j/devices" for the state at start. Hyprland
// names layouts only, so the name is matched against the keymap's layouts.
class HyprlandLayoutSource : public LayoutSource {
public:
    // `folder` holds the two sockets; empty means the running instance's folder.
    explicit HyprlandLayoutSource(const QString& folder = {}, QObject* parent = nullptr);

    bool available() const override { return m_events.isOpen(); }

private:
    void readDevices();
    void takeEvents(QByteArray& buffer);

    QString m_folder;
    LineFramer m_lines;
    EventSocket m_events;
};

} // namespace keyglide
