#pragma once

#include "serialmode/d2xx.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace serialmode {

// The adapter port a device instance stands for, as its instance identifier names it:
// "...PID_" + product code + one separator + 8-character adapter serial + port letter.
struct PortIdentity {
    std::string productCode;   // 4 characters
    std::string serialNumber;  // 9 characters, the port letter last

    char portLetter() const { return serialNumber.back(); }
    std::string adapterSerial() const { return serialNumber.substr(0, serialNumber.size() - 1); }
};

Result<PortIdentity> parseInstanceId(std::string_view instanceId);

// Where a port's interface byte is kept: the port itself, the adapter to open for its EEPROM, the
// byte's place in the user area, and the adapter serial that must answer at that place.
struct PortAccess {
    std::uint32_t portLocation = 0;
    std::uint32_t eepromLocation = 0;
    std::size_t byteIndex = 0;
    std::string adapterSerial;
};

struct PortReading {
    PortAccess access;
    std::uint8_t interfaceByte = 0;
};

// Finds the port among the attached adapters, opens its adapter, reads the port's byte and
// closes the adapter again. The error says why the port cannot be used: not found, product
// without a setting, port in use (busy, naming its tty and holder), or the adapter could not be
// opened or read.
Result<PortReading> readPortSetting(D2xx& d2xx, std::string_view instanceId);

// Stores one byte of the user area and keeps the other 31: the write happens only while the port
// is unused, to the adapter whose serial was read, after the whole area was read back from it, so
// a port in use, a replaced adapter, a failed open or a short read changes nothing.
Status writePortSetting(D2xx& d2xx, const PortAccess& access, std::uint8_t interfaceByte);

}  // namespace serialmode
