// Where a search or a settings request is broadcast: the broadcast address of every IPv4
// interface that is up and can broadcast, and the loopback range's broadcast address when the
// loopback interface is up, since simulated modules listen there.
#pragma once

#include <netinet/in.h>

#include <vector>

struct ifaddrs;

namespace corvex::ethernet {

// From an interface list as getifaddrs gives it; each address once, in list order.
std::vector<in_addr> broadcastDestinations(const ifaddrs* interfaces);

// From the system's interface list now; empty when it cannot be read or nothing qualifies.
std::vector<in_addr> currentBroadcastDestinations();

} // namespace corvex::ethernet
