#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "platform/desktop/layout_source.h"

class QSocketNotifier;

namespace keyglide {

// The active layout of sway's keyboards through its IPC socket: get_inputs for the state at
// start, then the input events of a layout switch or a new keymap.
class SwayLayoutSource : public LayoutSource {
public:
    // An empty path means $SWAYSOCK (i3 has no inputs to ask about).
    explicit SwayLayoutSource(const QString& socketPath = {}, QObject* parent = nullptr);
    ~SwayLayoutSource() override;

    bool available() const override { return m_events >= 0; }

private:
    void readEvents();
    void lost();
    void handleEvent(uint32_t type, const QByteArray& payload);
    void readInputs();
    void useKeyboard(const QJsonObject& input);

    QString m_path;
    int m_events = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_buffer;
};

} // namespace keyglide
