#pragma once

#include <cstdint>
#include <vector>

namespace varnholt::updater {

// One byte per address from 0x0000 up; kEmptyByte marks an address nothing is sent for.
using FirmwareImage = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kEmptyByte = 0xFF;

}  // namespace varnholt::updater
