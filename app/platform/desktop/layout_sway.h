#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "platform/desktop/event_socket.h"
#include "platform/desktop/layout_source.h"

namespace keyglide {

// The active layout of sway's keyboards through its IPC socket: get_inputs for the state at
// start, then the input events of a layout switch or a new keymap.
class SwayLayoutSource : public LayoutSource {
public:
    // An empty path means $SWAYSOCK (i3 has no inputs to ask about).
    explicit SwayLayoutSource(const QString& socketPath = {}, QObject* parent = nullptr);

    bool available() const override { return m_events.isOpen(); }

private:
    void handleEvent(uint32_t type, const QByteArray& payload);
    void readInputs();
    void useKeyboard(const QJsonObject& input);

    QString m_path;
    EventSocket m_events;
};

} // namespace keyglide
