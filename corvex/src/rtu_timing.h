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

// How the request after a failed exchange waits for the line to fall quiet. RTU has no
// transaction id: a reply that comes late fits a repeated request exactly, so only time
// keeps it out of the next exchange.
struct RtuSettling {
    // A byte within this of the one before (or of the failed request) means a module is
    // still talking: the first-byte bound of the exchange that failed.
    std::chrono::microseconds quietGap;
    // How long after the failure the module asked may still answer it; the next request to
    // that module waits it out. Requests to other modules need not: a reply names its unit.
    std::chrono::microseconds lateReply;
    // However the line chatters, the next request goes out this long after the failure.
    std::chrono::microseconds limit;
};

RtuSettling rtuSettling(const RtuBounds& failedExchange, std::chrono::microseconds turnaround);

} // namespace corvex
