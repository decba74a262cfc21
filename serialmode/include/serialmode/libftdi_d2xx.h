#pragma once

#include "serialmode/d2xx.h"
#include "serialmode/usb_adapter_ports.h"

#include <vector>

namespace serialmode {

// The maker's adapters on USB, through libusb and libftdi. Opening a port claims no interface and
// detaches no kernel driver: the EEPROM is reached through control requests, so the port's tty
// stays usable while its settings are read.
class LibftdiD2xx : public D2xx {
public:
    Result<std::uint32_t> deviceCount() override;
    Result<std::uint32_t> locationId(std::uint32_t index) override;
    Result<std::string> serialNumber(std::uint32_t index) override;
    Result<std::unique_ptr<D2xxPort>> openByLocation(std::uint32_t location) override;
    // The tty the kernel gave the port's USB interface, found in sysfs.
    Result<std::string> ttyPath(std::uint32_t location) override;

    // The ports found by the last deviceCount(), for a caller that needs more than the vendor's
    // device list tells, and the adapters that could not be read then.
    const std::vector<AdapterPort>& ports() const { return m_scan.ports; }
    const std::vector<Error>& unreadableAdapters() const { return m_scan.unreadable; }

private:
    struct DeviceAt {
        UsbDeviceReference device;
        unsigned portIndex;
    };

    Status ensureUsb();
    Result<AdapterPort> portAt(std::uint32_t index);
    Result<DeviceAt> deviceAt(std::uint32_t location);

    std::unique_ptr<UsbSession> m_usb;
    AdapterScan m_scan;
    bool m_listed = false;
};

}  // namespace serialmode
