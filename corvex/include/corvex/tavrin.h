// USB acquisition devices (Tavrin Lite): enumeration. A device is opened with
// CCorvexW32::Open("Tavrin Lite N"), N being the number its name carries.
//
//   TVL_HANDLE usb = nullptr;
//   if (TVL_Initialize(&usb) == 0) {
//       int count = TVL_SearchForDevices(usb);
//       for (int i = 0; i < count; ++i) {
//           int model = 0;
//           char name[TVL_NAME_SIZE];
//           TVL_GetModel(usb, &model);
//           TVL_GetName(usb, name);   // "Tavrin Lite 0"
//           TVL_NextDevice(usb);
//       }
//       TVL_Cleanup(usb);
//   }
#pragma once

struct corvex_tvl;
typedef corvex_tvl* TVL_HANDLE;

// Room a device name needs, with its terminating zero.
#define TVL_NAME_SIZE 40

// 0 with a new enumeration handle in *handle, or a negative corvex_error.
int TVL_Initialize(TVL_HANDLE* handle);

// Looks for devices afresh and makes the first one current: the number found, or a
// negative corvex_error.
int TVL_SearchForDevices(TVL_HANDLE handle);

// Model code and name of the current device: 0, or a negative corvex_error when there is
// no current device.
int TVL_GetModel(TVL_HANDLE handle, int* model);
int TVL_GetName(TVL_HANDLE handle, char* name);

// Makes the next device current: 0, or a negative corvex_error past the last one.
int TVL_NextDevice(TVL_HANDLE handle);

// Releases the handle.
void TVL_Cleanup(TVL_HANDLE handle);
