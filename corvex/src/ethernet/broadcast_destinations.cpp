#include "broadcast_destinations.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <optional>

namespace corvex::ethernet {

namespace {

// The loopback interface carries no broadcast flag, yet the kernel routes its range's
// broadcast address to every socket listening on it.
constexpr in_addr_t kLoopbackBroadcast = 0x7FFFFFFF; // 127.255.255.255, host order

bool isUsableIpv4(const ifaddrs& entry)
{
    return entry.ifa_addr != nullptr && entry.ifa_addr->sa_family == AF_INET &&
           (entry.ifa_flags & IFF_UP) != 0;
}

std::optional<in_addr> destinationOf(const ifaddrs& entry)
{
    if ((entry.ifa_flags & IFF_LOOPBACK) != 0)
        return in_addr{htonl(kLoopbackBroadcast)};
    // A point-to-point link keeps its peer where the broadcast address would be.
    if ((entry.ifa_flags & IFF_BROADCAST) == 0 || (entry.ifa_flags & IFF_POINTOPOINT) != 0)
        return std::nullopt;
    if (entry.ifa_broadaddr == nullptr || entry.ifa_broadaddr->sa_family != AF_INET)
        return std::nullopt;
    return reinterpret_cast<const sockaddr_in*>(entry.ifa_broadaddr)->sin_addr;
}

} // namespace

std::vector<in_addr> broadcastDestinations(const ifaddrs* interfaces)
{
    std::vector<in_addr> destinations;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (!isUsableIpv4(*entry))
            continue;
        const auto destination = destinationOf(*entry);
        if (!destination)
            continue;
        const bool known = std::any_of(destinations.begin(), destinations.end(), [&](in_addr seen) {
            return seen.s_addr == destination->s_addr;
        });
        if (!known)
            destinations.push_back(*destination);
    }
    return destinations;
}

std::vector<in_addr> currentBroadcastDestinations()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return {};
    auto destinations = broadcastDestinations(interfaces);
    freeifaddrs(interfaces);
    return destinations;
}

} // namespace corvex::ethernet
