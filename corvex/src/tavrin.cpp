/*
 * Lets a caller walk a list of found USB devices through a handle holding the list and a position.
 * A search must come before the getters, which answer for the current position and fail once it is
 * past the end.
 */
#include <corvex/tavrin.h>

#include <corvex/corvex_errors.h>

#include "usb_devices.h"

#include <cstdio>
#include <vector>

struct corvex_tvl {
    std::vector<corvex::UsbDevice> devices;
    size_t current = 0;
};

int TVL_Initialize(TVL_HANDLE* handle)
{
    if (handle == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    *handle = new corvex_tvl;
    return 0;
}

int TVL_SearchForDevices(TVL_HANDLE handle)
{
    if (handle == nullptr)
        return CORVEX_ERROR_ARGUMENT;
    // Replaces the earlier results, so the position must restart as well.
    handle->devices = corvex::findUsbDevices();
    handle->current = 0;
    return static_cast<int>(handle->devices.size());
}

int TVL_GetModel(TVL_HANDLE handle, int* model)
{
    if (handle == nullptr || model == nullptr || handle->current >= handle->devices.size())
        return CORVEX_ERROR_ARGUMENT;
    *model = handle->devices[handle->current].model;
    return 0;
}

int TVL_GetName(TVL_HANDLE handle, char* name)
{
    if (handle == nullptr || name == nullptr || handle->current >= handle->devices.size())
        return CORVEX_ERROR_ARGUMENT;
    std::snprintf(name, TVL_NAME_SIZE, "Tavrin Lite %zu", handle->current);
    return 0;
}

int TVL_NextDevice(TVL_HANDLE handle)
{
    if (handle == nullptr || handle->current >= handle->devices.size())
        return CORVEX_ERROR_ARGUMENT;
    // With two devices the first call gives 0 and the second an error, leaving the position past
    // the end until another search.
    ++handle->current;
    return handle->current < handle->devices.size() ? 0 : CORVEX_ERROR_ARGUMENT;
}

void TVL_Cleanup(TVL_HANDLE handle)
{
    delete handle;
}
