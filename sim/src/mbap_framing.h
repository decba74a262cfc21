// Modbus TCP frames: transaction id, protocol 0, length, unit, PDU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

struct MbapRequest {
    uint16_t transaction = 0;
    uint8_t unit = 0;
    std::span<const uint8_t> pdu;
};

// Serves the whole Modbus requests at the front of what a connection received and removes
// them (frames of other protocols are dropped), leaving a frame that is still arriving.
// False when the connection is to be closed: the stream broke, or serve said so.
bool takeMbapFrames(std::vector<uint8_t>& input, const std::function<bool(const MbapRequest& request)>& serve);

// damageTransaction answers under another transaction id: TCP's stand-in for a bad CRC.
std::vector<uint8_t> encodeMbap(uint16_t transaction, uint8_t unit, std::span<const uint8_t> pdu,
                                bool damageTransaction);

} // namespace velkorsim
