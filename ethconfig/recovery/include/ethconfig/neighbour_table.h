// The IPv4 neighbour (ARP) table of one interface, read and changed through libnl-route-3.
// Changing it needs CAP_NET_ADMIN. Every call works in the network namespace of the thread
// that makes it.
#pragma once

#include "ethconfig/recovery_rules.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ethconfig {

struct NeighbourEntry {
    enum class Kind { Permanent, Learned };
    Ipv4 address{};
    std::vector<std::uint8_t> linkAddress;
    Kind kind = Kind::Learned;

    friend bool operator==(const NeighbourEntry&, const NeighbourEntry&) = default;
};

// The entries of the interface that carry a link address, ordered by address. Entries still
// being resolved or that failed carry nothing worth keeping, and the kernel's own entries for
// broadcast and multicast addresses are its business: both are left out, of this and of the
// flush.
std::variant<std::vector<NeighbourEntry>, std::string> readNeighbours(int interfaceIndex);

// Each returns why it failed, or nothing.
std::optional<std::string> flushNeighbours(int interfaceIndex);
std::optional<std::string> addStaticNeighbour(int interfaceIndex, const Ipv4& address, const Mac& mac);

// Flushes the interface and puts `saved` back. A learned entry comes back stale, so the
// kernel checks it again on its next use instead of keeping it for good.
std::optional<std::string> restoreNeighbours(int interfaceIndex, const std::vector<NeighbourEntry>& saved);

} // namespace ethconfig
