/*
 * Broadcasts a request up to kAttempts times until the caller's accept function takes an answer.
 * The destinations come from serviceDestinations, which also serves callers that broadcast by
 * themselves.
 */
#include "exchange.h"

#include "broadcast_socket.h"

#include <algorithm>

namespace corvex::ethernet {

namespace {
constexpr int kAttempts = 3;
} // namespace

std::vector<BroadcastDestination> serviceDestinations(const EthernetService& service)
{
    auto all = currentBroadcastDestinations();
    if (service.loopbackOnly)
        std::erase_if(all, [&](const BroadcastDestination& destination) {
            const auto& simulated = service.simulatedLinks;
            // A destination without a source is the loopback one and stays; the others stay only
            // if simulatedLinks lists their interface.
            return destination.source.has_value() &&
                   std::find(simulated.begin(), simulated.end(), destination.interface) == simulated.end();
        });
    return all;
}

ExchangeOutcome exchange(const EthernetService& service, std::span<const std::uint8_t> request,
                         const std::function<bool(std::span<const std::uint8_t>)>& accept)
{
    auto socket = BroadcastSocket::open(1);
    if (!socket)
        return ExchangeOutcome::NoNetwork;
    // The module is named by its MAC inside the request, so it hears it whatever subnet it is in.
    const auto destinations = serviceDestinations(service);
    // The window is shared among the attempts, not granted to each: 900 ms would give three waits
    // of 300 ms.
    const auto attemptWindow = service.answerWindow / kAttempts;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!socket->sendToAll(request, destinations, service.port))
            return ExchangeOutcome::NoNetwork;
        const auto deadline = std::chrono::steady_clock::now() + attemptWindow;
        // A datagram that accept turns down does not end the attempt; reading goes on until its
        // deadline.
        while (const auto answer = socket->receive(deadline))
            if (accept(*answer))
                return ExchangeOutcome::Answered;
    }
    return ExchangeOutcome::NoAnswer;
}

} // namespace corvex::ethernet
