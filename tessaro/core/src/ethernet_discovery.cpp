/*
 * Asks a CCEthernet built on the caller's service for the modules on the network and copies each
 * found device's IP address into a vector.
 */
#include <tessaro/ethernet_discovery.h>

#include <corvex/ethernet.h>

#include <algorithm>

namespace tessaro {
namespace {

// As many modules as the Host tab's device list takes.
constexpr int kMostModules = 20;

} // namespace

std::vector<Ipv4Address> findEthernetModules(const corvex::EthernetService& service)
{
    CCEthernet ethernet(service);
    ceth_device* chain = ethernet.Alloc(kMostModules);
    const int found = ethernet.find_devices(CETH_FIND_ALL, kMostModules, chain);
    std::vector<Ipv4Address> addresses;
    const ceth_device* device = chain;
    // The loop stops at the count or at the chain's end, whichever comes first; a zero or negative
    // count gives an empty list.
    for (int i = 0; i < found && device != nullptr; ++i, device = device->next) {
        Ipv4Address address;
        std::copy(std::begin(device->ip), std::end(device->ip), address.begin());
        addresses.push_back(address);
    }
    ethernet.Free(chain);
    return addresses;
}

} // namespace tessaro
