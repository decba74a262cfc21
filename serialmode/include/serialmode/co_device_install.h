#pragma once

#include "serialmode/d2xx.h"
#include "serialmode/device_info.h"

#include <cstdint>

namespace serialmode {

struct CoInstallerContext {
    bool postProcessing = false;
    std::uint32_t installResult = 0;
    void* privateData = nullptr;
};

// The adapters that pages added by CoDeviceInstall reach: those on USB, unless a
// ui::ServiceSlot<D2xx> puts others in their place (the demonstration mode, tests).
D2xx& installedD2xx();

}  // namespace serialmode

// The co-installer entry point. For a request for advanced property pages it adds the
// "Interface Settings" page to the device's class-install parameters. It reports no error to the
// installer in any case: when something fails, the page is simply missing.
extern "C" std::uint32_t CoDeviceInstall(std::uint32_t installFunction, serialmode::DeviceInfoSet* deviceInfoSet,
                                         serialmode::DeviceInfoData* deviceInfoData,
                                         serialmode::CoInstallerContext* context);
