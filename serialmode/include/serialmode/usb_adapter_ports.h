#pragma once

#include "serialmode/result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;
struct libusb_device_descriptor;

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

struct UsbDeviceUnref {
    void operator()(libusb_device* device) const;
};
// A device kept after its device list is freed.
using UsbDeviceReference = std::unique_ptr<libusb_device, UsbDeviceUnref>;

// The attached adapters with one of the maker's product codes, under any vendor id: every port of
// those that could be read, and why each other one could not (an adapter this user may not open
// is accessDenied, so the caller can say what to do). One unreadable adapter hides no other.
struct AdapterScan {
    std::vector<AdapterPort> ports;
    std::vector<Error> unreadable;
};
Result<AdapterScan> findAdapterPorts(libusb_context* usb);

// The adapter's serial number string, as its descriptor names it; empty when it has none.
Result<std::string> readAdapterSerial(libusb_device_handle* handle, const libusb_device_descriptor& descriptor);

// The tty the kernel gave the device's serial interface ("ttyUSB0"); empty while none serves it.
std::string ttyOfInterface(libusb_device* device, unsigned interface);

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
