// An interface list as getifaddrs gives it, built from a table, for the code that chooses
// interfaces by their flags and addresses.
#pragma once

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <initializer_list>
#include <vector>

namespace ethconfig::testing {

// One row of the table. The name is kept as a pointer, so it must outlive the list; string
// literals do.
struct FakeInterface {
    const char* name;
    unsigned flags;
    const char* address;
    const char* broadcast;  // or null
    const char* netmask = nullptr;
};

class FakeInterfaces {
public:
    // Both vectors get their full size at once, because the entries point into each other and into
    // m_addresses; growing either later would leave those pointers dangling. Each interface has
    // three address slots, so the one at index 2 uses slots 6, 7 and 8.
    FakeInterfaces(std::initializer_list<FakeInterface> interfaces)
        : m_addresses(interfaces.size() * kAddressesEach), m_entries(interfaces.size())
    {
        std::size_t i = 0;
        for (const FakeInterface& each : interfaces) {
            ifaddrs& entry = m_entries[i];
            entry.ifa_next = i + 1 < m_entries.size() ? &m_entries[i + 1] : nullptr;
            entry.ifa_name = const_cast<char*>(each.name);
            entry.ifa_flags = each.flags;
            entry.ifa_addr = address(i * kAddressesEach, each.address);
            // In ifaddrs this field shares its place with the peer address, so a point-to-point
            // row gives its peer here.
            entry.ifa_broadaddr = address(i * kAddressesEach + 1, each.broadcast);
            entry.ifa_netmask = address(i * kAddressesEach + 2, each.netmask);
            ++i;
        }
    }
    // A copy's entries would still point into the vectors of the object it was copied from.
    FakeInterfaces(const FakeInterfaces&) = delete;
    FakeInterfaces& operator=(const FakeInterfaces&) = delete;

    // Stays owned by this object and must not be given to freeifaddrs.
    const ifaddrs* list() const { return m_entries.data(); }

private:
    static constexpr std::size_t kAddressesEach = 3;

    sockaddr* address(std::size_t slot, const char* text)
    {
        // A missing address becomes a null pointer, as in a real list, and its slot stays unused.
        if (text == nullptr)
            return nullptr;
        sockaddr_in& address = m_addresses[slot];
        address.sin_family = AF_INET;
        ::inet_pton(AF_INET, text, &address.sin_addr);
        return reinterpret_cast<sockaddr*>(&address);
    }

    std::vector<sockaddr_in> m_addresses;
    std::vector<ifaddrs> m_entries;
};

} // namespace ethconfig::testing
