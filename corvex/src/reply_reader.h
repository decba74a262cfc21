// Reading a reply from a non-blocking descriptor within the call's time bounds, so that
// no peer, however slowly it sends, holds a call past them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvex {

using Clock = std::chrono::steady_clock;

class ReplyReader {
public:
    // Every byte must be in by completeBy; once one has come, each next one within gap of
    // it (zero: only completeBy counts). The first must come by firstByteBy, when that is
    // earlier.
    ReplyReader(int descriptor, Clock::time_point completeBy, std::chrono::microseconds gap,
                Clock::time_point firstByteBy = Clock::time_point::max());

    // 0 once count bytes are in buffer, CORVEX_ERROR_TIMEOUT when a bound passed first,
    // CORVEX_ERROR_LINK when the descriptor failed or the peer closed the connection.
    int read(uint8_t* buffer, size_t count);

    // When the latest byte came; empty while none has.
    std::optional<Clock::time_point> lastByte() const
    {
        return m_started ? std::optional(m_lastByte) : std::nullopt;
    }

private:
    int m_descriptor;
    Clock::time_point m_completeBy;
    std::chrono::microseconds m_gap;
    Clock::time_point m_firstByteBy;
    bool m_started = false;
    Clock::time_point m_lastByte;
};

// Whether bytes (or the peer's end of the connection) are waiting to be read right now.
bool bytesWaiting(int descriptor);

} // namespace corvex
