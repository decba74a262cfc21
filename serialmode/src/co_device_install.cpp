/*
 * Adds the interface settings page to a device's property sheet by appending it to the pages in
 * the device's class-install record. Every path returns no error, so a request that is not for the
 * advanced page, or a record that cannot be used, just passes through unchanged.
 */
#include "serialmode/co_device_install.h"

#include "serialmode/advanced_page.h"
#include "serialmode/libftdi_d2xx.h"

#include "ui/service_slot.h"

namespace serialmode {

D2xx& installedD2xx()
{
    if (D2xx* installed = ui::ServiceSlot<D2xx>::installed())
        return *installed;
    static LibftdiD2xx usbAdapters;
    return usbAdapters;
}

}  // namespace serialmode

using namespace serialmode;

extern "C" std::uint32_t CoDeviceInstall(std::uint32_t installFunction, DeviceInfoSet* deviceInfoSet,
                                         DeviceInfoData* deviceInfoData, CoInstallerContext* /*context*/)
{
    constexpr std::uint32_t kNoError = 0;
    if (installFunction != kDifAddPropertyPageAdvanced || deviceInfoSet == nullptr || deviceInfoData == nullptr)
        return kNoError;

    auto read = deviceInfoSet->classInstallParams(*deviceInfoData);
    if (!read)
        return kNoError;
    AddPropertyPageData params = read.value();
    // The count is also the index of the next free slot, so a full record must be refused before
    // the write below.
    if (params.numDynamicPages >= kMaxDynamicPages)
        return kNoError;

    // The unique_ptr deletes the page if the record cannot be stored.
    auto page = std::make_unique<CAdvancedPage>(*deviceInfoSet, *deviceInfoData, installedD2xx());
    params.dynamicPages[params.numDynamicPages] = page.get();
    ++params.numDynamicPages;
    if (deviceInfoSet->setClassInstallParams(*deviceInfoData, params))
        page.release();  // the holder of the record owns the page now
    return kNoError;
}
