#pragma once

#include <cstdint>

// A valid mask is a run of ones from the top bit followed by zeros only; 0.0.0.0 and
// 255.255.255.255 both pass. Octets first to last.
bool IsValidNetmask(std::uint8_t first, std::uint8_t second, std::uint8_t third, std::uint8_t fourth);
