// An adapter's EEPROM image as read from the chip: any image either yields a user area that
// lies inside it, or is refused; writing a user area back keeps the image one the chip takes.
#include "serialmode/ftdi_eeprom_image.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> image(data, size);
    const auto located = serialmode::locateUserArea(image);
    if (!located)
        return 0;
    const std::size_t offset = located.value();
    if (offset + serialmode::kUserAreaSize > size)
        std::abort();
    serialmode::UserArea contents = serialmode::userAreaOf(image, offset);
    for (std::uint8_t& byte : contents)
        byte = static_cast<std::uint8_t>(~byte);
    std::vector<std::uint8_t> written(data, data + size);
    serialmode::placeUserArea(written, offset, contents);
    const auto again = serialmode::locateUserArea(written);
    if (!again || again.value() != offset || serialmode::userAreaOf(written, offset) != contents)
        std::abort();
    return 0;
}
