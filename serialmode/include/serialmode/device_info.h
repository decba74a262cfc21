#pragma once

#include "serialmode/result.h"

#include <QIcon>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class PropertyPage;
}
class QWidget;

namespace serialmode {

// Installer function codes; the only one handled is the request for advanced property pages.
inline constexpr std::uint32_t kDifAddPropertyPageAdvanced = 0x23;

inline constexpr std::size_t kMaxDynamicPages = 20;

struct ClassInstallHeader {
    std::uint32_t size = sizeof(ClassInstallHeader);
    std::uint32_t installFunction = 0;
};

// The class-install parameters of a request for property pages, in the installer's 64-bit
// layout. Pages are handed over by pointer: whoever holds the record after the co-installers
// ran (the program's property sheet, a test) owns the pages in it.
struct AddPropertyPageData {
    ClassInstallHeader classInstallHeader;
    std::uint32_t flags = 0;
    ui::PropertyPage* dynamicPages[kMaxDynamicPages] = {};
    std::uint32_t numDynamicPages = 0;
    QWidget* wizardWindow = nullptr;
};
static_assert(sizeof(ClassInstallHeader) == 8);
static_assert(sizeof(AddPropertyPageData) == 192, "the record keeps the installer's layout");

// What the installer knows of one device.
struct DeviceProperties {
    std::string instanceId;
    std::string friendlyName;
    QIcon classIcon;
};

// Names one device of a DeviceInfoSet.
struct DeviceInfoData {
    std::size_t index = 0;
};

// The installer's devices, with their properties and class-install parameters. The program fills
// it for the adapter ports it found; tests fill it as they need.
class DeviceInfoSet {
public:
    DeviceInfoData addDevice(DeviceProperties properties);

    Result<std::string> deviceInstanceId(const DeviceInfoData& device) const;
    Result<std::string> friendlyName(const DeviceInfoData& device) const;
    QIcon classIcon(const DeviceInfoData& device) const;

    // Fails when the device has no parameters or they are not a property-page record.
    Result<AddPropertyPageData> classInstallParams(const DeviceInfoData& device) const;
    Status setClassInstallParams(const DeviceInfoData& device, const AddPropertyPageData& params);

private:
    struct Device {
        DeviceProperties properties;
        std::optional<AddPropertyPageData> classInstallParams;
    };
    Result<const Device*> find(const DeviceInfoData& device) const;

    std::vector<Device> m_devices;
};

}  // namespace serialmode
