#pragma once

#include "serialmode/device_info.h"
#include "serialmode/usb_adapter_ports.h"

#include "ui/property_sheet.h"

#include <QIcon>

#include <memory>

namespace serialmode {

// One port's properties as the installer shows them: the port as a device of a device
// information set, and a sheet with the pages that CoDeviceInstall adds for it.
class PortProperties {
public:
    static Result<std::unique_ptr<PortProperties>> create(const AdapterPort& port, const QIcon& classIcon);

    ui::PropertySheet& sheet() { return m_sheet; }

private:
    explicit PortProperties(const AdapterPort& port);

    DeviceInfoSet m_devices;  // outlives the pages, which read the device from it
    ui::PropertySheet m_sheet;
};

}  // namespace serialmode
