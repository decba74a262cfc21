/*
 * Builds the eight-byte frames and decides which image bytes get one. walkDataFrames goes from the
 * highest address down and hands each frame to the caller's `send`, so this code does no input or
 * output itself.
 */
#include "frame.h"

#include "console.h"

namespace varnholt::updater {

Frame makeFrame(std::uint16_t address, std::uint8_t data, std::uint8_t sequence, std::uint8_t unit) {
    Frame frame{kFrameStart,
                static_cast<std::uint8_t>(address >> 8),
                static_cast<std::uint8_t>(address & 0xFF),
                data,
                sequence,
                unit,
                0,
                kFrameEnd};
    // Adds the first six bytes, start mark included, and keeps the low byte: the start frame for
    // unit 1 sums to 0x338, so its checksum is 0x38.
    unsigned sum = 0;
    for (std::size_t i = 0; i < 6; ++i) sum += frame[i];
    frame[6] = static_cast<std::uint8_t>(sum);
    return frame;
}

Frame makeStartFrame(std::uint8_t unit) { return makeFrame(0xFFFF, 0xFF, 0, unit); }

Frame makeEndFrame(std::uint8_t data, std::size_t dataFramesSent, std::uint8_t unit) {
    // Only the low byte of the count fits, so 300 frames are sent as 44.
    return makeFrame(0x0000, data, static_cast<std::uint8_t>(dataFramesSent), unit);
}

std::string frameEcho(const Frame& frame) {
    return formatText("Sent %c %02X %02X %02X %02X %02X %02X %c", frame[0], frame[1], frame[2], frame[3],
                      frame[4], frame[5], frame[6], frame[7]);
}

std::size_t walkDataFrames(const FirmwareImage& image, AddressRange range, std::uint8_t unit,
                           const std::function<bool(const Frame&)>& send) {
    std::size_t sent = 0;
    // A signed long can go below 0; a 16-bit address would wrap to 0xFFFF and never end a range
    // whose `last` is 0.
    for (long address = range.first; address >= range.last; --address) {
        const auto index = static_cast<std::size_t>(address);
        if (index >= image.size() || image[index] == kEmptyByte) continue;
        const Frame frame = makeFrame(static_cast<std::uint16_t>(address), image[index],
                                      static_cast<std::uint8_t>(sent), unit);
        // Counted before sending, so a frame on which `send` stops the walk is included in the
        // result.
        ++sent;
        if (!send(frame)) break;
    }
    return sent;
}

}  // namespace varnholt::updater
