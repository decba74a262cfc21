// A listening TCP socket on a dotted IPv4 address, non-blocking, for the serving loop, and
// accepting on a listener without spinning when the process runs out of descriptors.
#pragma once

#include <velkorsim/result.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace velkorsim {

struct Listener {
    int fd;
    uint16_t port;  // the one bound, also when port 0 asked for any
};

Result<Listener> listenOn(const std::string& address, uint16_t port, int backlog);

// A client waiting on a listener keeps it readable while accept fails for want of a
// descriptor, so a loop that polled it again at once would spin. Accepting rests a moment
// then, and the loop leaves the listener out of its poll until it resumes.
class Acceptor {
public:
    using Clock = std::chrono::steady_clock;

    explicit Acceptor(int listener) : m_listener(listener) {}

    int listener() const { return m_listener; }
    // Whether the loop is to poll the listener now.
    bool accepting() const { return !m_restingUntil; }
    // When accepting resumes, while it rests.
    std::optional<Clock::time_point> resumesAt() const { return m_restingUntil; }
    void onTime(Clock::time_point now);

    // A new non-blocking connection, or -1 when none is waiting or it could not be had (out
    // of descriptors or memory: accepting rests then).
    int accept(Clock::time_point now);

private:
    int m_listener;
    std::optional<Clock::time_point> m_restingUntil;
};

} // namespace velkorsim
