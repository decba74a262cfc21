/*
 * Sets single points in a packed I/O image, eight to a byte, and builds from the last read image
 * the one that switches a point.
 */
#include <tessaro/pio_image.h>

namespace tessaro {

void setImagePoint(PioImage& image, int point, bool on)
{
    // Points count from 1: point 10 has offset 9, which is bit 1 of byte 1.
    const int offset = point - 1;
    if (offset < 0 || offset >= kPioImagePoints)
        return;
    uint8_t& byte = image[static_cast<size_t>(offset / 8)];
    const auto bit = static_cast<uint8_t>(1u << (offset % 8));
    byte = on ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

PioImage imageSwitchingPoint(PioImage lastRead, std::span<const bank_io_type> banks, int point,
                             uint8_t state)
{
    const size_t switchedPort = static_cast<size_t>(point - 1) / 8;
    // Other input banks are zeroed, so their read levels aren't carried into the new image; other
    // banks keep what was read.
    for (size_t port = 0; port < banks.size() && port < lastRead.size(); ++port) {
        if (port == switchedPort)
            setImagePoint(lastRead, point, state == 1);
        else if (banks[port] == BANK_INPUT8)
            lastRead[port] = 0;
    }
    return lastRead;
}

} // namespace tessaro
