#pragma once

#include "serialmode/ftdi_eeprom_image.h"

#include <cstdint>
#include <vector>

namespace serialmode::testing {

inline void renewChecksum(std::vector<std::uint8_t>& image)
{
    const std::uint16_t checksum = eepromChecksum(image);
    image[image.size() - 2] = static_cast<std::uint8_t>(checksum & 0xFF);
    image[image.size() - 1] = static_cast<std::uint8_t>(checksum >> 8);
}

// A 256-byte image of a two-port chip: configuration, three strings from 0xA0 to 0xCC, the
// checksum in the last word.
inline std::vector<std::uint8_t> chipImage()
{
    std::vector<std::uint8_t> image(256, 0xFF);
    for (std::size_t byte = 0; byte < 0x0E; ++byte)
        image[byte] = static_cast<std::uint8_t>(byte * 7);
    const std::uint8_t strings[][2] = {{0xA0, 0x0A}, {0xAA, 0x10}, {0xBA, 0x12}};
    for (std::size_t string = 0; string < 3; ++string) {
        image[0x0E + 2 * string] = strings[string][0];
        image[0x0F + 2 * string] = strings[string][1];
        for (std::size_t byte = 0; byte < strings[string][1]; ++byte)
            image[strings[string][0] + byte] = static_cast<std::uint8_t>('a' + byte);
    }
    renewChecksum(image);
    return image;
}

// Where chipImage() keeps its user area.
inline constexpr std::size_t kChipUserArea = 0xCC;

}  // namespace serialmode::testing
