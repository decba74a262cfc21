#include "ethconfig/netmask.h"

bool IsValidNetmask(std::uint8_t first, std::uint8_t second, std::uint8_t third, std::uint8_t fourth)
{
    const std::uint32_t mask = (std::uint32_t{first} << 24) | (std::uint32_t{second} << 16) |
                               (std::uint32_t{third} << 8) | fourth;
    // Adding the lowest set bit to a contiguous run of ones carries it out past the top.
    const std::uint32_t lowestOne = mask & (~mask + 1);
    return static_cast<std::uint32_t>(mask + lowestOne) == 0;
}
