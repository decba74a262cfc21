#pragma once

#include "serialmode/result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace serialmode {

// The maker's free space in an adapter's EEPROM: one interface byte per serial port, among others
// that belong to nobody here and must survive every write.
inline constexpr std::size_t kUserAreaSize = 32;
using UserArea = std::array<std::uint8_t, kUserAreaSize>;

// One opened adapter; closing it is destroying it, so no path can leave a port held.
class D2xxPort {
public:
    virtual ~D2xxPort() = default;
    // The opened adapter's own serial, without a port letter: a location names only a place on
    // the bus, which another adapter may take after a re-plug.
    virtual Result<std::string> adapterSerial() = 0;
    // The whole user area or an error; a partial read is an error, never a shorter area.
    virtual Result<UserArea> readUserArea() = 0;
    virtual Status writeUserArea(const UserArea& contents) = 0;
};

// The adapter operations the interface page relies on, shaped after the vendor's device list:
// devices are numbered from 0 and identified by a location and a serial number that ends with the
// port letter.
class D2xx {
public:
    virtual ~D2xx() = default;
    virtual Result<std::uint32_t> deviceCount() = 0;
    virtual Result<std::uint32_t> locationId(std::uint32_t index) = 0;
    virtual Result<std::string> serialNumber(std::uint32_t index) = 0;
    virtual Result<std::unique_ptr<D2xxPort>> openByLocation(std::uint32_t location) = 0;
    // The device path of the tty through which programs use the port at `location`
    // ("/dev/ttyUSB1"); empty while no tty serves the port. Opening the adapter does not fail
    // while a program uses the port, so this is where a port in use shows.
    virtual Result<std::string> ttyPath(std::uint32_t location) = 0;
};

}  // namespace serialmode

namespace serialmode {

// Our location identifiers: the chip's position in the upper bytes, the port in the lowest byte as
// 0x11 for port A, 0x12 for port B and so on. The page relies on 0x11 reaching the chip's first
// port, through which the EEPROM that all ports share is read and written.
inline constexpr std::uint32_t kFirstPortLocationByte = 0x11;

constexpr std::uint32_t portLocation(std::uint32_t chipLocation, unsigned portIndex)
{
    return (chipLocation & ~0xFFu) | (kFirstPortLocationByte + portIndex);
}

constexpr char portLetter(unsigned portIndex) { return static_cast<char>('A' + portIndex); }

}  // namespace serialmode
