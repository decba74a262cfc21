// One transport under the link object. The protocol core hands a request PDU
// (function code first) for a unit to the transport, which frames it, sends it, and for
// every unit but the broadcast unit 0 returns the reply PDU, checked for the unit, the
// function and the length.
#pragma once

#include <corvex/bus_record.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvex {

class Link {
public:
    virtual ~Link() = default;

    // 0 with the reply PDU in reply (empty for a broadcast), or a negative corvex_error:
    // CORVEX_ERROR_EXCEPTION for an exception reply, CORVEX_ERROR_BAD_REPLY for a reply
    // from another unit, with another function or not replyLength bytes long.
    virtual int exchange(uint8_t unit, std::span<const uint8_t> request, size_t replyLength,
                         std::vector<uint8_t>& reply) = 0;

    // The protocol core found a reply's content wrong: nothing that arrives afterwards
    // may be taken for the answer to a later request.
    virtual void replyRejected() = 0;

    // The serial port's file descriptor, -1 for links that are not serial ports.
    virtual int commHandle() const { return -1; }

    // How long a module may take to start its reply once the request is on the wire; empty:
    // the link's ordinary allowance. Only serial lines wait on the wire.
    virtual void setTurnaround(std::optional<std::chrono::microseconds>) {}

    // Every frame from now on is told to the observer; an empty one tells nothing.
    void setObserver(BusObserver observer) { m_observer = std::move(observer); }

    // The code of the latest exchange's exception reply; 0 when that exchange ended otherwise.
    uint8_t lastException() const { return m_lastException; }

protected:
    void setLastException(uint8_t code) { m_lastException = code; }

    // Checked before any work is done for it, so that an unobserved link pays one test.
    const BusObserver& observer() const { return m_observer; }

private:
    BusObserver m_observer;
    uint8_t m_lastException = 0;
};

} // namespace corvex
