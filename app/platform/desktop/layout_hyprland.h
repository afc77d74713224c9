#pragma once

#include <QByteArray>
#include <QString>

#include "platform/desktop/layout_source.h"

class QSocketNotifier;

namespace keyglide {

// The active layout of Hyprland: "activelayout>>KEYBOARD,LAYOUT" lines on its event socket, and
// the keyboards' "active_keymap" in the reply to "j/devices" for the state at start. Hyprland
// names layouts only, so the name is matched against the keymap's layouts.
class HyprlandLayoutSource : public LayoutSource {
public:
    // `folder` holds the two sockets; empty means the running instance's folder.
    explicit HyprlandLayoutSource(const QString& folder = {}, QObject* parent = nullptr);
    ~HyprlandLayoutSource() override;

    bool available() const override { return m_events >= 0; }

private:
    void readEvents();
    void readDevices();
    void lost();

    QString m_folder;
    int m_events = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_buffer;
};

} // namespace keyglide
