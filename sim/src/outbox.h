// Replies waiting for their moment (late-reply faults) and bytes waiting for a descriptor
// that would block.
#pragma once

#include "transport.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace velkorsim {

class Outbox {
public:
    // A socket is written with send(MSG_NOSIGNAL), so that a client gone away is an error
    // value rather than a SIGPIPE.
    explicit Outbox(bool socket) : m_socket(socket) {}

    // A non-zero byteGap sends the bytes one at a time, that far apart from due on.
    // bytes is a whole reply, never empty.
    void schedule(std::vector<uint8_t> bytes, Clock::time_point due, std::optional<ModuleId> settle,
                  Clock::duration byteGap = {});

    // Told every byte as it goes out to a listener, for the other ports of a line.
    void setOverheard(std::function<void(std::span<const uint8_t>)> overheard) { m_overheard = std::move(overheard); }

    // Queues every reply that is due, settles its module once it is queued, and writes
    // what the descriptor takes. False when the descriptor failed. Without a listener the
    // replies that fall due are lost, as on a port nobody has open.
    bool release(int fd, Clock::time_point now, Dispatcher& dispatcher, bool listened = true);
    bool flush(int fd);
    void dropUnsent() { m_unsent.clear(); }

    bool wantsWrite() const { return !m_unsent.empty(); }
    std::optional<Clock::time_point> nextDue() const;

private:
    struct Scheduled {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
        std::optional<ModuleId> settle;
    };
    std::vector<Scheduled> m_scheduled;
    std::vector<uint8_t> m_unsent;
    bool m_socket;
    std::function<void(std::span<const uint8_t>)> m_overheard;
};

} // namespace velkorsim
