/*
 * Presents a port as a device in a private device set, has CoDeviceInstall add pages for it, and
 * moves those into the sheet. The request must be stored before that call and fetched again after
 * it, because the stored record carries the pages back.
 */
#include "port_properties.h"

#include "port_naming.h"

#include "serialmode/co_device_install.h"

namespace serialmode {

PortProperties::PortProperties(const AdapterPort& port)
    : m_sheet(QString::fromStdString(friendlyNameOf(port) + " Properties"))
{
}

Result<std::unique_ptr<PortProperties>> PortProperties::create(const AdapterPort& port, const QIcon& classIcon)
{
    // Kept on the heap so that m_devices stays at one address when ownership passes to the caller;
    // the pages refer to it.
    std::unique_ptr<PortProperties> properties(new PortProperties(port));
    DeviceInfoSet& devices = properties->m_devices;
    DeviceInfoData device = devices.addDevice({instanceIdOf(port), friendlyNameOf(port), classIcon});
    AddPropertyPageData request;
    request.classInstallHeader.installFunction = kDifAddPropertyPageAdvanced;
    if (auto set = devices.setClassInstallParams(device, request); !set)
        return set.error();

    CoInstallerContext context;
    CoDeviceInstall(kDifAddPropertyPageAdvanced, &devices, &device, &context);

    // CoDeviceInstall reports no error, so a page count of zero is how a failure shows.
    auto pages = devices.classInstallParams(device);
    if (!pages || pages.value().numDynamicPages == 0)
        return Error{ErrorKind::io, "the adapter's settings page could not be created"};
    for (std::uint32_t index = 0; index < pages.value().numDynamicPages; ++index)
        properties->m_sheet.addPage(std::unique_ptr<ui::PropertyPage>(pages.value().dynamicPages[index]));
    return properties;
}

}  // namespace serialmode
