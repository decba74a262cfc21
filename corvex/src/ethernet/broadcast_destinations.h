// Where a search or a settings request is broadcast: the limited broadcast address out of every
// IPv4 interface that is up and can broadcast, so that a module configured for another subnet
// hears it too, and the loopback range's broadcast address when the loopback interface is up,
// since simulated modules listen there.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>
#include <vector>

struct ifaddrs;

namespace corvex::ethernet {

struct BroadcastDestination {
    in_addr address;
    // The interface's own address, as the datagram's source: a limited broadcast leaves by the
    // interface that holds its source address. Nothing for the loopback range, which is routed.
    std::optional<in_addr> source;
    std::string interface;
};

// From an interface list as getifaddrs gives it; each interface once, in list order.
std::vector<BroadcastDestination> broadcastDestinations(const ifaddrs* interfaces);

// From the system's interface list now; empty when it cannot be read or nothing qualifies.
std::vector<BroadcastDestination> currentBroadcastDestinations();

} // namespace corvex::ethernet
