#pragma once

#include "serialmode/d2xx.h"
#include "serialmode/device_info.h"
#include "serialmode/interface_byte.h"
#include "serialmode/port_setting.h"

#include "ui/property_sheet.h"

#include <cstdint>
#include <optional>

namespace serialmode {

// Control ids of the "Interface Settings" page.
enum AdvancedPageControl : int {
    kEchoBox = 4004,
    kInterfaceList = 4005,
    kTxModeList = 4006,
    kTxModeLabel = 4007,
    kRs485Group = 4008,
    kTerminationBox = 4009,
    kClassIcon = 4011,
    kFriendlyName = 4012,
    kPortMessage = 4013,
};

inline constexpr const char* kInterfaceLabelText = "Interface:";
inline constexpr const char* kClosePortsMessage =
    "Please close virtual COM ports before changing the interface settings.";
inline constexpr const char* kReplugMessage =
    "The interface setting was stored in the adapter. It takes effect when the adapter is unplugged "
    "and plugged in again.";

// The page that shows and stores one adapter port's interface byte. It reads the byte when it is
// first shown and writes it when the sheet is closed with OK; the adapter stays closed in between,
// so the port's tty stays usable. The controls always show what OK stores: a setting that does
// not apply to the chosen interface is shown greyed with the value its byte carries, while the
// user's own choice for it is kept for when it applies again.
class CAdvancedPage : public ui::PropertyPage {
    Q_OBJECT
public:
    CAdvancedPage(const DeviceInfoSet& deviceInfoSet, DeviceInfoData deviceInfoData, D2xx& d2xx);

    void ReadInterfaceSetting();
    void ShowSettings();
    void WriteInterfaceSetting();

protected:
    void initialisePage() override { ReadInterfaceSetting(); }
    void applyPage() override { WriteInterfaceSetting(); }

private:
    void OnSelchangeInterface();
    void OnSelchangeTxMode();

    void showChoice();
    void enableRs485Controls(bool rs485);
    void showPortUnusable(const QString& message);
    void reportNotStored(const Error& error);

    const DeviceInfoSet& m_deviceInfoSet;
    DeviceInfoData m_deviceInfoData;
    D2xx& m_d2xx;

    // Known only once the port was found and read; while unknown, OK writes nothing.
    std::optional<PortAccess> m_access;
    std::uint8_t m_interfaceByte = 0;  // as read, then as last stored
    InterfaceSettings m_choice;
};

}  // namespace serialmode
