#pragma once

#include "serialmode/d2xx.h"

#include <cstdint>
#include <span>

namespace serialmode {

// The whole EEPROM of an adapter chip as read word by word: configuration, the string descriptors,
// free space, and a checksum word at the very end. The user area is the first 32 bytes of the free
// space after the strings. The checksum is the one the chip checks at power-up: an image that
// fails it is one the chip ignores, and is never made valid by us.

std::uint16_t eepromChecksum(std::span<const std::uint8_t> image);

// Where the user area starts, after checking the checksum, the string descriptors and that the
// area fits between the strings and the checksum word.
Result<std::size_t> locateUserArea(std::span<const std::uint8_t> image);

UserArea userAreaOf(std::span<const std::uint8_t> image, std::size_t offset);

// Puts the user area in place and renews the checksum; every other byte stays as it was read.
void placeUserArea(std::span<std::uint8_t> image, std::size_t offset, const UserArea& contents);

}  // namespace serialmode
