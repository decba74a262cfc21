/*
 * Lists the attached adapters' ports through libusb and opens one of them by location, so that its
 * EEPROM user area can be read and written with libftdi. The USB session is opened on first need
 * and the latest scan is kept: lookups by index answer from that scan, while lookups by location
 * walk the bus afresh. openAdapter turns a found device into a LibftdiPort, which owns the libftdi
 * context and supplies the image read and word write that the shared user area functions build on.
 */
#include "serialmode/libftdi_d2xx.h"

#include "serialmode/adapter_products.h"
#include "serialmode/eeprom_update.h"

#include <ftdi.h>
#include <libusb.h>

#include <vector>

namespace serialmode {

namespace {

// A chip size above this is refused before the image is copied, so the buffer below always holds
// the whole image.
constexpr int kMaxEepromBytes = 256;

// Chip generations by the device release number; the 230X keeps reserved words inside its
// checksummed range and is not one of the maker's adapters.
Result<ftdi_chip_type> chipType(std::uint16_t release)
{
    // Only the high byte decides: release 0x0700 gives 0x07 and so TYPE_2232H, while 0x1000 gives
    // 0x10 and is refused.
    switch (release >> 8) {
    case 0x02: return TYPE_AM;
    case 0x04: return TYPE_BM;
    case 0x05: return TYPE_2232C;
    case 0x06: return TYPE_R;
    case 0x07: return TYPE_2232H;
    case 0x08: return TYPE_4232H;
    case 0x09: return TYPE_232H;
    default:
        return Error{ErrorKind::unsupported, "the adapter's chip (device release " + usbIdText(release) +
                                                 ") is not one whose EEPROM this program can write"};
    }
}

// The context keeps only its latest error, so this has to be called before any other libftdi call
// on it.
std::string ftdiErrorText(ftdi_context* ftdi) { return ftdi_get_error_string(ftdi); }

// The EEPROM requests of libftdi, and nothing that touches a port's state.
class LibftdiPort : public D2xxPort, private EepromRequests {
public:
    // Takes ownership of the context and of the USB handle set in it. The serial number was read
    // before libftdi took the handle, so adapterSerial() needs no USB request and cannot fail.
    LibftdiPort(ftdi_context* ftdi, std::string adapterSerial) : m_ftdi(ftdi), m_adapterSerial(std::move(adapterSerial)) {}
    ~LibftdiPort() override { ftdi_free(m_ftdi); }  // also closes the USB handle
    // A copy would free the same context a second time.
    LibftdiPort(const LibftdiPort&) = delete;
    LibftdiPort& operator=(const LibftdiPort&) = delete;

    Result<std::string> adapterSerial() override { return m_adapterSerial; }
    // The namespace is spelled out because the bare name would find this member function instead
    // of the shared one.
    Result<UserArea> readUserArea() override { return serialmode::readUserArea(*this); }
    Status writeUserArea(const UserArea& contents) override { return serialmode::writeUserArea(*this, contents); }

private:
    Result<std::vector<std::uint8_t>> readImage() override
    {
        // Fills the buffer inside the context; the size and the bytes fetched below come from that
        // buffer, so this call has to be first.
        if (ftdi_read_eeprom(m_ftdi) != 0)
            return Error{ErrorKind::io, "reading the adapter's EEPROM failed: " + ftdiErrorText(m_ftdi)};
        int size = 0;
        // Checked before the cast further down, where a negative size would turn into a huge one.
        if (ftdi_get_eeprom_value(m_ftdi, CHIP_SIZE, &size) != 0 || size <= 0 || size > kMaxEepromBytes)
            return Error{ErrorKind::badData, "the adapter's EEPROM is empty or of unknown size"};
        std::vector<std::uint8_t> image(kMaxEepromBytes);
        if (ftdi_get_eeprom_buf(m_ftdi, image.data(), kMaxEepromBytes) != 0)
            return Error{ErrorKind::io, "the adapter's EEPROM image is unavailable: " + ftdiErrorText(m_ftdi)};
        // The copy asks for the full 256 bytes, and the tail beyond the chip's size is cut here: a
        // size of 128 keeps bytes 0 to 127.
        image.resize(static_cast<std::size_t>(size));
        return image;
    }

    // libftdi's whole-EEPROM write first resets the port and changes its latency timer, which
    // would disturb a program using the port; its single-word write sends this request alone.
    Status writeWord(std::size_t wordAddress, std::uint16_t word) override
    {
        // The word travels in the request's value field and its address in the index field, so
        // there is no data stage. Addresses count 16-bit words: address 5 covers bytes 10 and 11.
        const int written = libusb_control_transfer(m_ftdi->usb_dev, FTDI_DEVICE_OUT_REQTYPE, SIO_WRITE_EEPROM_REQUEST,
                                                    word, static_cast<std::uint16_t>(wordAddress), nullptr, 0,
                                                    static_cast<unsigned>(m_ftdi->usb_write_timeout));
        // A request without data returns 0 on success, so only a negative result is a failure.
        if (written < 0)
            return Error{ErrorKind::io, "writing the adapter's EEPROM failed: " + usbErrorText(written)};
        return Done{};
    }

    ftdi_context* m_ftdi;
    std::string m_adapterSerial;
};

// EEPROM requests go only to the maker's adapters, never to whatever else sits at a location.
Result<std::unique_ptr<D2xxPort>> openAdapter(libusb_device* device, unsigned portIndex)
{
    // Product and chip are checked from the descriptor before the device is opened, so a refused
    // device is neither opened nor sent an EEPROM request.
    libusb_device_descriptor descriptor{};
    const int described = libusb_get_device_descriptor(device, &descriptor);
    if (described != 0)
        return Error{ErrorKind::io, "the adapter's descriptor cannot be read: " + usbErrorText(described)};
    if (!isMakerProductCode(usbIdText(descriptor.idProduct)))
        return Error{ErrorKind::notFound, "the device at this location is not one of the maker's adapters"};
    auto type = chipType(descriptor.bcdDevice);
    if (!type)
        return type.error();

    // Until ftdi_set_usbdev below, no object owns this handle, so each early return after a
    // successful open must close it.
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(device, &handle);
    if (opened != 0)
        return Error{opened == LIBUSB_ERROR_ACCESS      ? ErrorKind::accessDenied
                     : opened == LIBUSB_ERROR_NO_DEVICE ? ErrorKind::notFound
                                                        : ErrorKind::io,
                     "the adapter cannot be opened: " + usbErrorText(opened)};
    auto serial = readAdapterSerial(handle, descriptor);
    if (!serial) {
        libusb_close(handle);
        return serial.error();
    }
    ftdi_context* ftdi = ftdi_new();
    if (ftdi == nullptr) {
        libusb_close(handle);
        return Error{ErrorKind::io, "libftdi could not be set up"};
    }
    // The interface is chosen before the handle is given, as libftdi allows no change after.
    if (ftdi_set_interface(ftdi, static_cast<ftdi_interface>(INTERFACE_A + portIndex)) != 0) {
        // The context does not know the handle yet, so freeing the context would not close it;
        // both are released here.
        ftdi_free(ftdi);
        libusb_close(handle);
        return Error{ErrorKind::unsupported, "the adapter has more ports than libftdi can address"};
    }
    // From here the context owns the handle, and ftdi_free closes it.
    ftdi_set_usbdev(ftdi, handle);
    // libftdi detects the chip only in its own open functions; a handle opened elsewhere needs the
    // type set by hand.
    ftdi->type = type.value();
    return std::unique_ptr<D2xxPort>(std::make_unique<LibftdiPort>(ftdi, std::move(serial.value())));
}

}  // namespace

// A failed open leaves m_usb empty, so the next call tries again.
Status LibftdiD2xx::ensureUsb()
{
    if (m_usb)
        return Done{};
    auto usb = UsbSession::open();
    if (!usb)
        return usb.error();
    m_usb = std::move(usb.value());
    return Done{};
}

// Scans the bus on each call and replaces the stored list, so indices from an earlier count may
// name other ports afterwards. A failed scan leaves the earlier list in place. Ports are counted,
// not adapters: one adapter with two ports adds 2.
Result<std::uint32_t> LibftdiD2xx::deviceCount()
{
    if (auto ready = ensureUsb(); !ready)
        return ready.error();
    auto found = findAdapterPorts(m_usb->context());
    if (!found)
        return found.error();
    m_scan = std::move(found.value());
    m_listed = true;
    return static_cast<std::uint32_t>(m_scan.ports.size());
}

Result<AdapterPort> LibftdiD2xx::portAt(std::uint32_t index)
{
    // A caller that never counted still gets a list; after the first successful scan only
    // deviceCount() refreshes it.
    if (!m_listed) {
        if (auto counted = deviceCount(); !counted)
            return counted.error();
    }
    if (index >= m_scan.ports.size())
        return Error{ErrorKind::notFound, "there is no device " + std::to_string(index)};
    return m_scan.ports[index];
}

Result<std::uint32_t> LibftdiD2xx::locationId(std::uint32_t index)
{
    auto port = portAt(index);
    if (!port)
        return port.error();
    return port.value().location;
}

Result<std::string> LibftdiD2xx::serialNumber(std::uint32_t index)
{
    auto port = portAt(index);
    if (!port)
        return port.error();
    return port.value().serialNumber();
}

// Finds the device by computing the location of each one's first port; the distance from there to
// the wanted location is the port index. The result holds its own device reference, so it stays
// usable after the list is freed.
Result<LibftdiD2xx::DeviceAt> LibftdiD2xx::deviceAt(std::uint32_t location)
{
    if (auto ready = ensureUsb(); !ready)
        return ready.error();
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(m_usb->context(), &devices);
    if (count < 0)
        return Error{ErrorKind::io, "the USB device list cannot be read: " + usbErrorText(static_cast<int>(count))};

    Result<DeviceAt> found = Error{ErrorKind::notFound, "no adapter port at this location"};
    for (ssize_t index = 0; index < count; ++index) {
        libusb_device* device = devices[index];
        const std::uint32_t firstPort = portLocation(chipLocation(device), 0);
        // The first test keeps the unsigned subtraction from wrapping. The second keeps the
        // distance within the lowest byte, since the next device address starts 0x100 higher:
        // 0x010500 for bus 1, device 5, then 0x010600 for device 6.
        if (location < firstPort || location - firstPort > 0xFF - kFirstPortLocationByte)
            continue;
        const unsigned portIndex = location - firstPort;
        auto ports = portCount(device);
        // A device whose configuration cannot be read is passed over, so its ports end as notFound
        // rather than as a read error.
        if (!ports || portIndex >= ports.value())
            continue;
        // The extra reference keeps the device alive when the list below drops its own.
        found = DeviceAt{UsbDeviceReference(libusb_ref_device(device)), portIndex};
        break;
    }
    // The loop leaves by break instead of return so that the list is freed on a match too.
    libusb_free_device_list(devices, 1);
    return found;
}

Result<std::unique_ptr<D2xxPort>> LibftdiD2xx::openByLocation(std::uint32_t location)
{
    auto found = deviceAt(location);
    if (!found)
        return found.error();
    return openAdapter(found.value().device.get(), found.value().portIndex);
}

// An empty path is a success and means that no tty serves the port, which checkPortUnused takes as
// unused; an unknown location is an error.
Result<std::string> LibftdiD2xx::ttyPath(std::uint32_t location)
{
    auto found = deviceAt(location);
    if (!found)
        return found.error();
    const std::string tty = ttyOfInterface(found.value().device.get(), found.value().portIndex);
    return tty.empty() ? tty : "/dev/" + tty;
}

}  // namespace serialmode
