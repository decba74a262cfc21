// Keeping what a module says too late out of the next exchange on a serial line.
#pragma once

#include "reply_reader.h"
#include "rtu_timing.h"

#include <cstdint>

namespace corvex {

struct FailedExchange {
    uint8_t unit = 0;
    Clock::time_point failedAt;
    // The last byte the exchange heard, or its request's hand-over when it heard none.
    Clock::time_point lastHeard;
    RtuSettling settling;
};

// Returns once the line has been quiet for the failed exchange's quiet gap and, when the
// next request goes to the same unit, that unit's late reply has had its time; everything
// heard meanwhile is dropped. Never waits past the settling's limit.
void waitForQuietLine(int descriptor, const FailedExchange& failed, uint8_t nextUnit);

} // namespace corvex
