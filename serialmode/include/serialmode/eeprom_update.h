#pragma once

#include "serialmode/d2xx.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace serialmode {

// What an update of the user area asks of a chip: its whole EEPROM image, and one word written.
// Both address the EEPROM alone, never a port, so a program using any of the adapter's ports
// goes on undisturbed (no reset, no changed latency) while the EEPROM is written.
class EepromRequests {
public:
    virtual ~EepromRequests() = default;
    virtual Result<std::vector<std::uint8_t>> readImage() = 0;
    virtual Status writeWord(std::size_t wordAddress, std::uint16_t word) = 0;
};

Result<UserArea> readUserArea(EepromRequests& eeprom);

// Read, check, change, write, read back: the write starts only from a complete, sound image,
// touches only the words that change, and is believed only when the chip reads it back.
Status writeUserArea(EepromRequests& eeprom, const UserArea& contents);

}  // namespace serialmode
