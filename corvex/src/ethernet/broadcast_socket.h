// A UDP socket that broadcasts a request to every destination and collects the answers
// that come back to it until a deadline. It listens on every interface, since a module in a
// foreign subnet answers by broadcast to the socket's port.
#pragma once

#include "broadcast_destinations.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace corvex::ethernet {

class BroadcastSocket {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Nothing when no socket could be made ready for broadcasting. The socket keeps room for
    // `answersAwaited` answers arriving at once, as far as the system allows.
    static std::optional<BroadcastSocket> open(std::size_t answersAwaited);

    BroadcastSocket(BroadcastSocket&& other) noexcept;
    BroadcastSocket& operator=(BroadcastSocket&&) = delete;
    ~BroadcastSocket();

    // True when the datagram went out to at least one destination.
    bool sendToAll(std::span<const std::uint8_t> datagram,
                   const std::vector<BroadcastDestination>& destinations, std::uint16_t port);

    // The next datagram that arrives before `deadline`; nothing once it has passed.
    std::optional<std::vector<std::uint8_t>> receive(Deadline deadline);

private:
    explicit BroadcastSocket(int descriptor) : m_descriptor(descriptor) {}

    bool sendTo(std::span<const std::uint8_t> datagram, const BroadcastDestination& destination,
                std::uint16_t port);

    int m_descriptor;
};

} // namespace corvex::ethernet
