/*
 * Holds the next request back after a failed exchange: bytes still arriving are read and dropped
 * until the line has been silent long enough or the limit has passed.
 */
#include "line_settling.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace corvex {
namespace {

// Reads away whatever is waiting. False when the descriptor failed.
bool dropWaiting(int descriptor)
{
    uint8_t scratch[256];
    for (;;) {
        const ssize_t got = ::read(descriptor, scratch, sizeof scratch);
        // Reads on until nothing is left. A read of 0 counts as failure, which ends the wait.
        if (got > 0)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

} // namespace

void waitForQuietLine(int descriptor, const FailedExchange& failed, uint8_t nextUnit)
{
    const Clock::time_point giveUpAt = failed.failedAt + failed.settling.limit;
    const Clock::time_point lateUntil =
        nextUnit == failed.unit ? failed.failedAt + failed.settling.lateReply : Clock::time_point::min();
    Clock::time_point lastHeard = failed.lastHeard;
    for (;;) {
        // Each byte heard moves this on: with a 5 ms gap and 100 ms for a late reply, a byte at 98
        // ms gives 103 ms.
        const Clock::time_point quietAt = std::max(lastHeard + failed.settling.quietGap, lateUntil);
        const auto left = std::min(quietAt, giveUpAt) - Clock::now();
        if (left <= Clock::duration::zero())
            return;
        pollfd waiting{descriptor, POLLIN, 0};
        // Rounded up, since 0.4 ms cut to 0 would make the loop spin.
        const int ready = poll(&waiting, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        // A port that failed is the exchange's to report, not the wait's.
        if (!dropWaiting(descriptor))
            return;
        lastHeard = Clock::now();
    }
}

} // namespace corvex
