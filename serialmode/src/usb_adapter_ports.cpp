/*
 * Finds the maker's adapters on the USB bus and describes each of their ports: serial number,
 * location and tty name. findAdapterPorts filters the device list by product code and passes each
 * match to addPorts, which opens the adapter briefly for its serial number and makes one entry per
 * interface. The entries hold plain values and no libusb pointers, so they outlive the device
 * list. The other functions are the shared pieces for locations, tty lookup and error texts, and
 * UsbSession owns the libusb context they depend on.
 */
#include "serialmode/usb_adapter_ports.h"

#include "serialmode/adapter_products.h"
#include "serialmode/d2xx.h"

#include <libusb.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace serialmode {

namespace {

constexpr int kMaxPortDepth = 7;  // USB allows no deeper chain of hubs

// An adapter that cannot be read has no serial number to be named by.
std::string placeOnBus(libusb_device* device)
{
    return "the adapter on USB bus " + std::to_string(libusb_get_bus_number(device)) + ", device " +
           std::to_string(libusb_get_device_address(device));
}

Result<std::string> readSerial(libusb_device* device, const libusb_device_descriptor& descriptor)
{
    // Index 0 means by the USB standard that the device has no such string, so it need not be
    // opened at all.
    if (descriptor.iSerialNumber == 0)
        return std::string();
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    // Kept apart from other failures so that a caller can tell missing permission from a broken
    // adapter.
    if (opened == LIBUSB_ERROR_ACCESS)
        return Error{ErrorKind::accessDenied, "this user may not open " + placeOnBus(device)};
    if (opened != 0)
        return Error{ErrorKind::io, placeOnBus(device) + " cannot be opened: " + usbErrorText(opened)};
    auto serial = readAdapterSerial(handle, descriptor);
    // Closed before the result is examined, so success and failure both release the handle.
    libusb_close(handle);
    if (!serial)
        return Error{serial.error().kind, placeOnBus(device) + ": " + serial.error().message};
    return serial;
}

// Adds all of an adapter's ports or none: both steps that can fail come before the first
// push_back. The ports share one adapter serial number, and their letter is added later by
// AdapterPort::serialNumber().
Status addPorts(libusb_device* device, const libusb_device_descriptor& descriptor,
                std::vector<AdapterPort>& ports)
{
    auto interfaces = portCount(device);
    if (!interfaces)
        return Error{interfaces.error().kind, placeOnBus(device) + ": " + interfaces.error().message};
    auto serial = readSerial(device, descriptor);
    if (!serial)
        return serial.error();
    for (unsigned interface = 0; interface < interfaces.value(); ++interface) {
        AdapterPort port;
        port.vendorId = descriptor.idVendor;
        port.productId = descriptor.idProduct;
        port.adapterSerial = serial.value();
        port.portIndex = interface;
        port.location = portLocation(chipLocation(device), interface);
        port.ttyName = ttyOfInterface(device, interface);
        ports.push_back(std::move(port));
    }
    return Done{};
}

}  // namespace

// The tty the kernel gave an interface, found under the interface's sysfs name, which is the
// device's port path, the configuration and the interface number ("1-4.2:1.0").
std::string ttyOfInterface(libusb_device* device, unsigned interface)
{
    std::array<std::uint8_t, kMaxPortDepth> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    // A root hub has no port path and gives 0, and a failure is negative; neither has an interface
    // name to look for.
    if (depth <= 0)
        return {};
    std::string devicePath = std::to_string(libusb_get_bus_number(device)) + "-";
    for (int level = 0; level < depth; ++level)
        devicePath += (level ? "." : "") + std::to_string(ports[static_cast<std::size_t>(level)]);
    const std::string interfaceSuffix = "." + std::to_string(interface);

    // With an error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and the result is an empty name.
    std::error_code ignored;
    for (const auto& node : std::filesystem::directory_iterator("/sys/bus/usb/devices", ignored)) {
        const std::string name = node.path().filename().string();
        // The colon keeps "1-4" from matching "1-4.2:1.0", a device behind a hub on that port. The
        // dot in the suffix keeps interface 1 from matching interface 11. The configuration number
        // between them is left open.
        if (!name.starts_with(devicePath + ":") || !name.ends_with(interfaceSuffix))
            continue;
        for (const auto& child : std::filesystem::directory_iterator(node.path(), ignored)) {
            const std::string childName = child.path().filename().string();
            // A child named exactly "tty" is a folder that groups devices, not a device name.
            if (childName.starts_with("tty") && childName != "tty")
                return childName;
        }
    }
    return {};
}

Result<std::string> readAdapterSerial(libusb_device_handle* handle, const libusb_device_descriptor& descriptor)
{
    if (descriptor.iSerialNumber == 0)
        return std::string();
    std::array<unsigned char, 128> text{};
    const int length = libusb_get_string_descriptor_ascii(handle, descriptor.iSerialNumber, text.data(),
                                                          static_cast<int>(text.size()));
    if (length < 0)
        return Error{ErrorKind::io, "the adapter's serial number cannot be read: " + usbErrorText(length)};
    // Built from the returned length, so it does not depend on a terminating zero; a length of 0
    // gives an empty serial number.
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
}

void UsbDeviceUnref::operator()(libusb_device* device) const { libusb_unref_device(device); }

std::uint32_t chipLocation(libusb_device* device)
{
    // Bus 1, device 5 gives 0x010500. The lowest byte stays 0, as portLocation uses it to name the
    // port.
    return (std::uint32_t{libusb_get_bus_number(device)} << 16) |
           (std::uint32_t{libusb_get_device_address(device)} << 8);
}

Result<unsigned> portCount(libusb_device* device)
{
    libusb_config_descriptor* config = nullptr;
    const int described = libusb_get_active_config_descriptor(device, &config);
    if (described != 0)
        return Error{ErrorKind::io, "the adapter's configuration cannot be read: " + usbErrorText(described)};
    // Copied out because the descriptor is freed on the next line. Each interface counts as one
    // port.
    const unsigned interfaces = config->bNumInterfaces;
    libusb_free_config_descriptor(config);
    return interfaces;
}

std::string AdapterPort::productCode() const { return usbIdText(productId); }

// Adapter VH3F0C2A with port letter B gives VH3F0C2AB, the nine-character form that
// parseInstanceId cuts from an instance identifier.
std::string AdapterPort::serialNumber() const { return adapterSerial + portLetter(portIndex); }

Result<std::unique_ptr<UsbSession>> UsbSession::open()
{
    libusb_context* context = nullptr;
    const int status = libusb_init(&context);
    if (status != 0)
        return Error{ErrorKind::notFound, "no Varnholt USB-to-serial adapter found: USB devices cannot be listed on this machine (" +
                                         usbErrorText(status) + ")"};
    return std::unique_ptr<UsbSession>(new UsbSession(context));
}

// Device references and handles from this context must be released before this runs, as
// libusb_exit ends the context they belong to.
UsbSession::~UsbSession() { libusb_exit(m_context); }

// One bad adapter does not spoil the scan: its error goes to unreadable and the other adapters'
// ports are still listed. Only a failure to get the device list fails the whole call.
Result<AdapterScan> findAdapterPorts(libusb_context* usb)
{
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(usb, &devices);
    if (count < 0)
        return Error{ErrorKind::io, "the USB device list cannot be read: " + usbErrorText(static_cast<int>(count))};

    AdapterScan scan;
    for (ssize_t index = 0; index < count; ++index) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(devices[index], &descriptor) != 0)
            continue;
        if (!isMakerProductCode(usbIdText(descriptor.idProduct)))
            continue;
        if (auto added = addPorts(devices[index], descriptor, scan.ports); !added)
            scan.unreadable.push_back(added.error());
    }
    // The 1 also drops the list's reference to each device.
    libusb_free_device_list(devices, 1);
    return scan;
}

// Four upper-case digits padded with zeros, so 0x0700 becomes "0700"; the fifth array element is
// for the terminator. Product codes are compared as text, so this form has to match theirs.
std::string usbIdText(std::uint16_t id)
{
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "%04X", id);
    return text.data();
}

std::string usbErrorText(int code) { return libusb_strerror(code); }

}  // namespace serialmode
