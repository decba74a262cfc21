// What the library expects of a reply's framing on each transport, apart from reading it:
// the MBAP header on TCP, the frame length and CRC on RTU. Kept apart from the descriptors
// so that the fuzz target reaches the same checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvex {

inline constexpr size_t kMbapBytes = 7;  // transaction id, protocol id, length, unit
inline constexpr size_t kExceptionPdu = 2;

// The PDU bytes that follow an MBAP header that answers request `transaction` to the unit
// with a reply of replyLength PDU bytes or an exception; nothing when it answers no such
// request.
std::optional<size_t> mbapPduBytes(std::span<const uint8_t, kMbapBytes> header, uint16_t transaction, uint8_t unit,
                                   size_t replyLength);

// The length of an RTU reply frame to requestFunction whose function byte is replyFunction:
// an exception's short frame, or the awaited reply's.
size_t rtuFrameBytes(uint8_t requestFunction, uint8_t replyFunction, size_t replyLength);

// The PDU of a whole RTU frame from the unit with a good CRC; nothing for any other frame.
std::optional<std::vector<uint8_t>> rtuPdu(std::span<const uint8_t> frame, uint8_t unit);

} // namespace corvex
