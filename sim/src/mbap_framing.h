// Modbus TCP frames: transaction id, protocol 0, length, unit, PDU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velkorsim {

inline constexpr size_t kMbapHeaderSize = 7;

struct MbapFrameSize {
    enum class State {
        Known,     // the frame is `length` bytes long
        NeedMore,  // the header is not complete yet
        Broken,    // a length no frame can have: the stream cannot be followed any more
    };
    State state;
    size_t length = 0;
};

MbapFrameSize mbapFrameSize(std::span<const uint8_t> buffer);

// damageTransaction answers under another transaction id: TCP's stand-in for a bad CRC.
std::vector<uint8_t> encodeMbap(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu,
                                bool damageTransaction);

} // namespace velkorsim
