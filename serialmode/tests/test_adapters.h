#pragma once

#include "serialmode/memory_d2xx.h"

#include <string>

namespace serialmode::testing {

// A two-port adapter as the tests meet it: the serial, where it sits, and a user area whose
// bytes all differ, so any byte written in the wrong place or lost shows.
inline MemoryD2xx::Adapter twoPortAdapter(std::string serial = "VH3F0C2A", std::uint32_t chipLocation = 0x00010500)
{
    MemoryD2xx::Adapter adapter;
    adapter.serial = std::move(serial);
    adapter.chipLocation = chipLocation;
    adapter.ports = 2;
    for (std::size_t index = 0; index < adapter.userArea.size(); ++index)
        adapter.userArea[index] = static_cast<std::uint8_t>(0xE0 - index);
    return adapter;
}

inline std::string instanceId(const std::string& productCode, const std::string& serialNumber)
{
    return "USB\\VID_0403&PID_" + productCode + "\\" + serialNumber;
}

}  // namespace serialmode::testing
