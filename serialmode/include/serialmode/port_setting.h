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
};

Result<PortIdentity> parseInstanceId(std::string_view instanceId);

// Where a port's interface byte is kept: the adapter to open and the byte's place in its user area.
struct PortAccess {
    std::uint32_t location = 0;
    std::size_t byteIndex = 0;
};

struct PortReading {
    PortAccess access;
    std::uint8_t interfaceByte = 0;
};

// Finds the port among the attached adapters, opens its adapter, reads the port's byte and
// closes the adapter again. The error says why the port cannot be used: not found, product not
// supported, port busy, or the user area could not be read.
Result<PortReading> readPortSetting(D2xx& d2xx, std::string_view instanceId);

// Stores one byte of the user area and keeps the other 31: the write happens only after the whole
// area was read back from the adapter, so a failed open or short read changes nothing.
Status writePortSetting(D2xx& d2xx, const PortAccess& access, std::uint8_t interfaceByte);

}  // namespace serialmode
