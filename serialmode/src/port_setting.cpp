#include "serialmode/port_setting.h"

#include "serialmode/adapter_products.h"
#include "serialmode/port_use.h"

#include <algorithm>
#include <optional>

namespace serialmode {

namespace {

constexpr std::string_view kProductMarker = "PID_";
constexpr std::size_t kProductCodeLength = 4;
constexpr std::size_t kSerialNumberLength = 9;
// "PID_", the product code and the separator that follows it.
constexpr std::size_t kSerialNumberOffset = kProductMarker.size() + kProductCodeLength + 1;

// The vendor's device list is read no further than this many entries.
constexpr std::uint32_t kMaxListedDevices = 128;

// The last listed port whose serial number matches exactly; a later match replaces an earlier one.
std::optional<std::uint32_t> findLocation(D2xx& d2xx, const std::string& serialNumber)
{
    auto count = d2xx.deviceCount();
    if (!count)
        return std::nullopt;
    std::optional<std::uint32_t> location;
    for (std::uint32_t index = 0; index < std::min(count.value(), kMaxListedDevices); ++index) {
        auto serial = d2xx.serialNumber(index);
        if (!serial || serial.value() != serialNumber)
            continue;
        if (auto found = d2xx.locationId(index))
            location = found.value();
    }
    return location;
}

// The lowest byte names the port; the user area is reached through the chip's first port.
std::uint32_t eepromLocation(std::uint32_t location, std::string_view productCode)
{
    if (!isMakerProductCode(productCode))
        return location;
    return portLocation(location, 0);
}

// A location names a place on the bus only: the adapter that answers there must be the one whose
// port was chosen, or a re-plug has put another adapter in its place. A port in use is told only
// after that, as closing programs would not help an adapter that cannot be set at all.
Result<std::unique_ptr<D2xxPort>> openAdapterOf(D2xx& d2xx, const PortAccess& access)
{
    auto opened = d2xx.openByLocation(access.eepromLocation);
    if (!opened)
        return opened.error();
    auto serial = opened.value()->adapterSerial();
    if (!serial)
        return serial.error();
    if (serial.value() != access.adapterSerial)
        return Error{ErrorKind::notFound, "adapter " + access.adapterSerial + " was unplugged; adapter " +
                                              serial.value() + " is in its place now"};
    if (auto unused = checkPortUnused(d2xx, access.portLocation); !unused)
        return unused.error();
    return opened;
}

}  // namespace

Result<PortIdentity> parseInstanceId(std::string_view instanceId)
{
    const auto marker = instanceId.find(kProductMarker);
    if (marker == std::string_view::npos)
        return Error{ErrorKind::notFound, "the device's instance identifier names no product"};
    if (instanceId.size() < marker + kSerialNumberOffset + kSerialNumberLength)
        return Error{ErrorKind::notFound, "the device's instance identifier has no port serial number"};
    return PortIdentity{
        std::string(instanceId.substr(marker + kProductMarker.size(), kProductCodeLength)),
        std::string(instanceId.substr(marker + kSerialNumberOffset, kSerialNumberLength)),
    };
}

Result<PortReading> readPortSetting(D2xx& d2xx, std::string_view instanceId)
{
    auto identity = parseInstanceId(instanceId);
    if (!identity)
        return identity.error();
    const PortIdentity& port = identity.value();

    auto location = findLocation(d2xx, port.serialNumber);
    if (!location)
        return Error{ErrorKind::notFound, "no attached adapter has port " + port.serialNumber};

    auto byteIndex = interfaceByteIndex(port.productCode, port.portLetter());
    if (!byteIndex)
        return Error{ErrorKind::noSetting, "product " + port.productCode + " has no interface setting"};

    PortReading reading;
    reading.access = {*location, eepromLocation(*location, port.productCode), *byteIndex, port.adapterSerial()};

    auto opened = openAdapterOf(d2xx, reading.access);
    if (!opened)
        return opened.error();
    auto userArea = opened.value()->readUserArea();
    if (!userArea)
        return userArea.error();
    reading.interfaceByte = userArea.value()[reading.access.byteIndex];
    return reading;
}

Status writePortSetting(D2xx& d2xx, const PortAccess& access, std::uint8_t interfaceByte)
{
    if (access.byteIndex >= kUserAreaSize)
        return Error{ErrorKind::badData, "the interface byte lies outside the user area"};
    auto opened = openAdapterOf(d2xx, access);
    if (!opened)
        return opened.error();
    D2xxPort& port = *opened.value();
    auto userArea = port.readUserArea();
    if (!userArea)
        return userArea.error();
    UserArea contents = userArea.value();
    contents[access.byteIndex] = interfaceByte;
    return port.writeUserArea(contents);
}

}  // namespace serialmode
