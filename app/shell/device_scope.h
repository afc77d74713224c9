#pragma once

// The header's choice between this computer and all computers, shown while this computer is
// combined with others. The day and span controls beside it apply to either.

#include "ui/segments.h"

namespace keyglide {

class DeviceSync;

class DeviceScope : public Segments {
    Q_OBJECT
public:
    explicit DeviceScope(DeviceSync& devices, QWidget* parent = nullptr);
    void refresh();

private:
    DeviceSync& m_devices;
};

} // namespace keyglide
