#pragma once

#include "serialmode/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device;

namespace serialmode {

// One serial port of one of the maker's adapters attached to USB.
struct AdapterPort {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string adapterSerial;  // as the adapter reports it, without a port letter
    unsigned portIndex = 0;     // 0 for port "A"
    std::uint32_t location = 0;
    std::string ttyName;        // "ttyUSB0" while the kernel's serial driver serves the port

    std::string productCode() const;   // "A00D"
    std::string serialNumber() const;  // adapter serial and port letter
};

// libusb, set up once and released with the object.
class UsbSession {
public:
    static Result<std::unique_ptr<UsbSession>> open();
    ~UsbSession();
    UsbSession(const UsbSession&) = delete;
    UsbSession& operator=(const UsbSession&) = delete;

    libusb_context* context() const { return m_context; }

private:
    explicit UsbSession(libusb_context* context) : m_context(context) {}
    libusb_context* m_context;
};

// Every port of every attached adapter with one of the maker's product codes, under any vendor id.
// An adapter this user may not open is an accessDenied error, so the caller can say what to do.
Result<std::vector<AdapterPort>> findAdapterPorts(libusb_context* usb);

// The chip's place on the bus, the upper bytes of its ports' locations; it stays the same while
// the adapter stays plugged in.
std::uint32_t chipLocation(libusb_device* device);

// How many serial ports the chip has: one per interface of its configuration.
Result<unsigned> portCount(libusb_device* device);

// A vendor or product id as the installer writes it: four upper-case hexadecimal digits.
std::string usbIdText(std::uint16_t id);

// The text of a libusb error code.
std::string usbErrorText(int code);

}  // namespace serialmode
