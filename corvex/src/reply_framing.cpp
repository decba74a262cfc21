/*
 * Checks reply framing without doing any I/O: the caller passes in bytes it has read and gets back
 * a PDU size, a frame size or the PDU itself. On RTU, rtuFrameBytes sizes the frame first, then
 * rtuPdu checks it.
 */
#include "reply_framing.h"

#include <corvex/frame_meaning.h>

namespace corvex {
namespace {

constexpr size_t kRtuCheckBytes = 2;

uint16_t word(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

} // namespace

std::optional<size_t> mbapPduBytes(std::span<const uint8_t, kMbapBytes> header, uint16_t transaction, uint8_t unit,
                                   size_t replyLength)
{
    if (word(&header[0]) != transaction || word(&header[2]) != 0 || header[6] != unit)
        return std::nullopt;
    // The length counts the unit and the PDU: only the awaited reply or an exception fits.
    const size_t length = word(&header[4]);
    // For an awaited reply of 5 PDU bytes, only lengths 6 and 3 pass.
    if (length != replyLength + 1 && length != kExceptionPdu + 1)
        return std::nullopt;
    return length - 1;
}

size_t rtuFrameBytes(uint8_t requestFunction, uint8_t replyFunction, size_t replyLength)
{
    const size_t pduBytes = replyFunction == (requestFunction | 0x80) ? kExceptionPdu : replyLength;
    return 1 + pduBytes + kRtuCheckBytes;
}

std::optional<std::vector<uint8_t>> rtuPdu(std::span<const uint8_t> frame, uint8_t unit)
{
    // The size test comes first so that frame[0] exists.
    if (frame.size() < 1 + kRtuCheckBytes || frame[0] != unit)
        return std::nullopt;
    if (!rtuCrcMatches(frame))
        return std::nullopt;
    const size_t crcAt = frame.size() - kRtuCheckBytes;
    return std::vector<uint8_t>(frame.begin() + 1, frame.begin() + static_cast<std::ptrdiff_t>(crcAt));
}

} // namespace corvex
