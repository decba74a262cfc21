#include "broadcast_destinations.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <string_view>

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

std::optional<BroadcastDestination> destinationOf(const ifaddrs& entry)
{
    if ((entry.ifa_flags & IFF_LOOPBACK) != 0)
        return BroadcastDestination{in_addr{htonl(kLoopbackBroadcast)}, std::nullopt, entry.ifa_name};
    // A point-to-point link has no segment of modules behind it.
    if ((entry.ifa_flags & IFF_BROADCAST) == 0 || (entry.ifa_flags & IFF_POINTOPOINT) != 0)
        return std::nullopt;
    return BroadcastDestination{in_addr{htonl(INADDR_BROADCAST)},
                                reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr, entry.ifa_name};
}

} // namespace

std::vector<BroadcastDestination> broadcastDestinations(const ifaddrs* interfaces)
{
    std::vector<BroadcastDestination> destinations;
    // An interface with several addresses is one segment: one broadcast reaches all of it.
    std::vector<std::string_view> interfacesTaken;
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (!isUsableIpv4(*entry))
            continue;
        const std::string_view name = entry->ifa_name;
        if (std::find(interfacesTaken.begin(), interfacesTaken.end(), name) != interfacesTaken.end())
            continue;
        if (const auto destination = destinationOf(*entry)) {
            interfacesTaken.push_back(name);
            destinations.push_back(*destination);
        }
    }
    return destinations;
}

std::vector<BroadcastDestination> currentBroadcastDestinations()
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return {};
    auto destinations = broadcastDestinations(interfaces);
    freeifaddrs(interfaces);
    return destinations;
}

} // namespace corvex::ethernet
