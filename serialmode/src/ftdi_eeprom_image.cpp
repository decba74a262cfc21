/*
 * Finds the user area in an EEPROM image and keeps the checksum right when the area changes. The
 * position is not stored: locateUserArea derives it from the end of the last string, after
 * checking the image's size and checksum. The other two functions rely on that offset and do not
 * check it again.
 */
#include "serialmode/ftdi_eeprom_image.h"

#include <algorithm>
#include <array>
#include <string>

namespace serialmode {

namespace {

constexpr std::uint16_t kChecksumSeed = 0xAAAA;
constexpr std::size_t kSmallestImage = 0x80;

// Offset and length bytes of the manufacturer, product and serial-number strings. The offsets
// carry the chip's address flag in their upper bits, hence the mask by the image size.
constexpr std::array<std::size_t, 3> kStringPointers{0x0E, 0x10, 0x12};
// The last pointer pair takes bytes 0x12 and 0x13, so strings may start at 0x14.
constexpr std::size_t kStringSpaceStart = kStringPointers.back() + 2;

std::uint16_t wordAt(std::span<const std::uint8_t> image, std::size_t byte)
{
    return static_cast<std::uint16_t>(image[byte] | (image[byte + 1] << 8));
}

bool isPowerOfTwo(std::size_t size) { return size != 0 && (size & (size - 1)) == 0; }

}  // namespace

std::uint16_t eepromChecksum(std::span<const std::uint8_t> image)
{
    std::uint16_t checksum = kChecksumSeed;
    // The last word holds the checksum itself and is left out: in a 128-byte image the loop ends
    // with the word at byte 124.
    for (std::size_t byte = 0; byte + 2 < image.size(); byte += 2) {
        checksum ^= wordAt(image, byte);
        // Rotates left by one bit, so the order of words counts. A first word of 0 turns the seed
        // 0xAAAA into 0x5555.
        checksum = static_cast<std::uint16_t>((checksum << 1) | (checksum >> 15));
    }
    return checksum;
}

Result<std::size_t> locateUserArea(std::span<const std::uint8_t> image)
{
    // The size is checked first because the fixed positions read below and the offset mask both
    // depend on it.
    if (image.size() < kSmallestImage || !isPowerOfTwo(image.size()))
        return Error{ErrorKind::badData,
                     "the EEPROM image has " + std::to_string(image.size()) + " bytes, not a chip's size"};
    const std::size_t checksumByte = image.size() - 2;
    if (eepromChecksum(image) != wordAt(image, checksumByte))
        return Error{ErrorKind::badData, "the adapter's EEPROM fails its checksum; it is left as it is"};

    std::size_t stringsEnd = 0;
    for (std::size_t pointer : kStringPointers) {
        // In a 128-byte image the mask is 0x7F, so a stored 0x9A means offset 0x1A.
        const std::size_t offset = image[pointer] & (image.size() - 1);
        const std::size_t length = image[pointer + 1];
        if (length == 0)
            continue;
        // A string inside the pointers would put the user area over them, so that writing
        // it would move the strings.
        if (offset < kStringSpaceStart || offset + length > checksumByte)
            return Error{ErrorKind::badData, "the adapter's EEPROM has a string outside its string space"};
        // The strings may lie in any order, so the furthest end counts.
        stringsEnd = std::max(stringsEnd, offset + length);
    }
    if (stringsEnd == 0)
        return Error{ErrorKind::badData, "the adapter's EEPROM holds no strings to find its free space by"};

    // Rounded up to a whole word: strings ending at 0x59 put the area at 0x5A, while an end at
    // 0x5A stays.
    const std::size_t userArea = (stringsEnd + 1) & ~std::size_t{1};
    if (userArea + kUserAreaSize > checksumByte)
        return Error{ErrorKind::badData, "the adapter's EEPROM has no room for the user area after its strings"};
    return userArea;
}

UserArea userAreaOf(std::span<const std::uint8_t> image, std::size_t offset)
{
    UserArea contents{};
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), kUserAreaSize, contents.begin());
    return contents;
}

void placeUserArea(std::span<std::uint8_t> image, std::size_t offset, const UserArea& contents)
{
    std::copy(contents.begin(), contents.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
    // The checksum is computed after the copy, as it covers the new contents, and stored low byte
    // first, as wordAt reads it.
    const std::uint16_t checksum = eepromChecksum(image);
    image[image.size() - 2] = static_cast<std::uint8_t>(checksum & 0xFF);
    image[image.size() - 1] = static_cast<std::uint8_t>(checksum >> 8);
}

}  // namespace serialmode
