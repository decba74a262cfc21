/*
 * Holds devices in a list and hands out their positions as handles. The reading methods go through
 * find, which turns an unknown position into an error, and the class-install record is checked
 * before it replaces the stored one.
 */
#include "serialmode/device_info.h"

namespace serialmode {

DeviceInfoData DeviceInfoSet::addDevice(DeviceProperties properties)
{
    // A new device starts without a class-install record, so classInstallParams reports notFound
    // until one is set.
    m_devices.push_back({std::move(properties), std::nullopt});
    return {m_devices.size() - 1};
}

Result<const DeviceInfoSet::Device*> DeviceInfoSet::find(const DeviceInfoData& device) const
{
    if (device.index >= m_devices.size())
        return Error{ErrorKind::notFound, "the device is not in this device information set"};
    // The pointer leads into m_devices; the callers here copy what they need from it at once.
    return &m_devices[device.index];
}

Result<std::string> DeviceInfoSet::deviceInstanceId(const DeviceInfoData& device) const
{
    auto found = find(device);
    if (!found)
        return found.error();
    return found.value()->properties.instanceId;
}

Result<std::string> DeviceInfoSet::friendlyName(const DeviceInfoData& device) const
{
    auto found = find(device);
    if (!found)
        return found.error();
    return found.value()->properties.friendlyName;
}

QIcon DeviceInfoSet::classIcon(const DeviceInfoData& device) const
{
    auto found = find(device);
    // An unknown device gives a null icon instead of an error.
    return found ? found.value()->properties.classIcon : QIcon();
}

Result<AddPropertyPageData> DeviceInfoSet::classInstallParams(const DeviceInfoData& device) const
{
    auto found = find(device);
    if (!found)
        return found.error();
    if (!found.value()->classInstallParams)
        return Error{ErrorKind::notFound, "the device has no class-install parameters"};
    return *found.value()->classInstallParams;
}

Status DeviceInfoSet::setClassInstallParams(const DeviceInfoData& device, const AddPropertyPageData& params)
{
    if (device.index >= m_devices.size())
        return Error{ErrorKind::notFound, "the device is not in this device information set"};
    // The size field must match the header type, which catches a record whose header was not
    // filled in.
    if (params.classInstallHeader.size != sizeof(ClassInstallHeader))
        return Error{ErrorKind::badData, "the class-install header has the wrong size"};
    // A count equal to the maximum is a full record and is accepted; only a larger one is refused.
    if (params.numDynamicPages > kMaxDynamicPages)
        return Error{ErrorKind::badData, "the record counts more pages than it can hold"};
    m_devices[device.index].classInstallParams = params;
    return Done{};
}

}  // namespace serialmode
