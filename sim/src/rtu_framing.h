// Modbus RTU frames: unit, PDU, CRC-16 low byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace velkorsim {

uint16_t crc16(std::span<const uint8_t> bytes);

struct RtuFrameSize {
    enum class State {
        Known,          // the request is `length` bytes long
        NeedMore,       // too few bytes yet to tell
        EndsInSilence,  // a function whose length only the pause after it tells
    };
    State state;
    size_t length = 0;
};

// How long the request that starts the buffer is.
RtuFrameSize requestFrameSize(std::span<const uint8_t> buffer);

bool crcMatches(std::span<const uint8_t> frame);

// Serves the whole requests at the front of what the line received and removes them, leaving a
// request that is still arriving. silent: the line has paused, which ends whatever was sent.
void takeRtuFrames(std::vector<uint8_t>& input, bool silent,
                   const std::function<void(std::span<const uint8_t> frame)>& serve);

// damageChecksum sends a CRC that does not match, for fault injection.
std::vector<uint8_t> encodeRtu(uint8_t unit, std::span<const uint8_t> pdu, bool damageChecksum);

} // namespace velkorsim
