/*
 * Reads and replaces the user area inside the whole EEPROM image. A write reads the image, changes
 * a copy including its checksum, sends only the words that differ, then reads everything back to
 * compare.
 */
#include "serialmode/eeprom_update.h"

#include "serialmode/ftdi_eeprom_image.h"

namespace serialmode {

Result<UserArea> readUserArea(EepromRequests& eeprom)
{
    auto image = eeprom.readImage();
    if (!image)
        return image.error();
    auto offset = locateUserArea(image.value());
    if (!offset)
        return offset.error();
    return userAreaOf(image.value(), offset.value());
}

Status writeUserArea(EepromRequests& eeprom, const UserArea& contents)
{
    auto read = eeprom.readImage();
    if (!read)
        return read.error();
    const std::vector<std::uint8_t>& before = read.value();
    auto offset = locateUserArea(before);
    if (!offset)
        return offset.error();
    std::vector<std::uint8_t> after = before;
    placeUserArea(after, offset.value(), contents);

    // Changing one byte of the area writes at most two words: the one holding it and the checksum,
    // which comes last.
    for (std::size_t byte = 0; byte + 1 < after.size(); byte += 2) {
        if (after[byte] == before[byte] && after[byte + 1] == before[byte + 1])
            continue;
        // The lower address is the low byte, so bytes 0x24, 0x00 become the word 0x0024.
        const auto word = static_cast<std::uint16_t>(after[byte] | (after[byte + 1] << 8));
        if (auto written = eeprom.writeWord(byte / 2, word); !written)
            return written;
    }

    auto check = eeprom.readImage();
    if (!check)
        return check.error();
    if (check.value() != after)
        return Error{ErrorKind::io, "the adapter's EEPROM reads back differently from what was written"};
    return Done{};
}

}  // namespace serialmode
