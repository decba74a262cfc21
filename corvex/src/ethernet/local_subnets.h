// Whether a module's address can be reached from this machine without a router: it lies in
// the subnet of one of the machine's IPv4 interfaces that is up.
#pragma once

#include "wire_format.h"

struct ifaddrs;

namespace corvex::ethernet {

// From an interface list as getifaddrs gives it; `loopbackOnly` considers the loopback
// interface alone, as a service limited to loopback does.
bool inLocalSubnet(const Ipv4& address, const ifaddrs* interfaces, bool loopbackOnly);

// From the system's interface list now; false when it cannot be read.
bool inCurrentLocalSubnet(const Ipv4& address, bool loopbackOnly);

} // namespace corvex::ethernet
