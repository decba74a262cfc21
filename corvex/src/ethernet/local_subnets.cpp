/*
 * Tells whether an IPv4 address shares a subnet with an interface that is up: one function tests a
 * list it is given, the other fetches the system's list, passes it to the first and frees it.
 */
#include "local_subnets.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cstring>

namespace corvex::ethernet {

namespace {

in_addr_t addressOf(const sockaddr* address)
{
    return reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

} // namespace

bool inLocalSubnet(const Ipv4& address, const ifaddrs* interfaces, bool loopbackOnly)
{
    in_addr_t wanted = 0;
    std::memcpy(&wanted, address.data(), sizeof wanted);
    for (const ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        // Entries can lack an address or netmask or belong to another family, so these tests must
        // come before addressOf casts anything to sockaddr_in.
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0)
            continue;
        if (loopbackOnly && (entry->ifa_flags & IFF_LOOPBACK) == 0)
            continue;
        const in_addr_t mask = addressOf(entry->ifa_netmask);
        if ((wanted & mask) == (addressOf(entry->ifa_addr) & mask))
            return true;
    }
    return false;
}

bool inCurrentLocalSubnet(const Ipv4& address, bool loopbackOnly)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    const bool local = inLocalSubnet(address, interfaces, loopbackOnly);
    freeifaddrs(interfaces);
    return local;
}

} // namespace corvex::ethernet
