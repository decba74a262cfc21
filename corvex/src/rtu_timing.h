// How long an RTU exchange may take at a rate: the one reckoning behind every time limit
// on a serial line, and behind the sweep's estimate of its own length.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace corvex {

// What a module gets between request and reply in an ordinary exchange.
inline constexpr std::chrono::milliseconds kModuleTurnaround{500};

struct RtuBounds {
    // Each reply byte after the first must follow the one before within this.
    std::chrono::microseconds characterGap;
    // From the request's hand-over to the port: the first reply byte, the whole reply.
    std::chrono::microseconds firstByte;
    std::chrono::microseconds reply;
};

// For a request and reply of these PDU sizes.
RtuBounds rtuBounds(uint32_t rate, size_t requestBytes, size_t replyBytes, std::chrono::microseconds turnaround);

} // namespace corvex
