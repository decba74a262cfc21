// What the serving loop asks of a line or a TCP endpoint. The loop polls the descriptors a
// transport names, hands back what poll saw, and wakes it at its deadlines.
#pragma once

#include "dispatcher.h"

#include <poll.h>

#include <chrono>
#include <optional>
#include <vector>

namespace velkorsim {

using Clock = std::chrono::steady_clock;

class Transport {
public:
    Transport(TransportId id, Dispatcher& dispatcher) : m_id(id), m_dispatcher(dispatcher) {}
    virtual ~Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    TransportId id() const { return m_id; }

    virtual void addPollFds(std::vector<pollfd>& fds) const = 0;
    // Called once for each of its descriptors that poll reported.
    virtual void onReady(const pollfd& fd, Clock::time_point now) = 0;
    virtual std::optional<Clock::time_point> nextDeadline() const = 0;
    virtual void onTime(Clock::time_point now) = 0;

protected:
    TransportId m_id;
    Dispatcher& m_dispatcher;
};

} // namespace velkorsim
