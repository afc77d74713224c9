#include "device_scope.h"

#include "monitor/device_sync.h"
#include "ui/texts.h"

namespace keyglide {

DeviceScope::DeviceScope(DeviceSync& devices, QWidget* parent)
    : Segments(QStringLiteral("scope"), parent, SegmentLook::tinted), m_devices(devices) {
    setNames({QStringLiteral("thisComputer"), QStringLiteral("allComputers")});
    setSegments({localized(QStringLiteral("thisComputer")), localized(QStringLiteral("allComputers"))},
                m_devices.all() ? 1 : 0);
    connect(this, &Segments::chosen, this, [this](int index) { m_devices.setAll(index == 1); });
    connect(&m_devices, &DeviceSync::changed, this, &DeviceScope::refresh);
    refresh();
}

void DeviceScope::refresh() {
    setVisible(m_devices.enabled());
    choose(m_devices.all() ? 1 : 0);
}

} // namespace keyglide
