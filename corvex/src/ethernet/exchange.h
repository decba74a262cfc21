// One request of the modules' datagram service and the answer that confirms it. A datagram
// lost on the way is sent again, so a single lost packet does not fail the request.
#pragma once

#include "broadcast_destinations.h"

#include <corvex/ethernet.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace corvex::ethernet {

// Where the service's requests go: every destination of the system, or the loopback range
// and the service's simulated links alone when it asks for loopback only.
std::vector<BroadcastDestination> serviceDestinations(const EthernetService& service);

enum class ExchangeOutcome { Answered, NoAnswer, NoNetwork };

// Broadcasts `request` and hands every datagram that comes back to `accept` until it takes
// one. The request goes out up to three times, evenly within the service's answer window.
ExchangeOutcome exchange(const EthernetService& service, std::span<const std::uint8_t> request,
                         const std::function<bool(std::span<const std::uint8_t>)>& accept);

} // namespace corvex::ethernet
