/*
 * Lists the IPv4 addresses a recovery can broadcast from, and tells whether the process holds the
 * capabilities a recovery uses. recoveryInterfaces walks the kernel's address list once and gives
 * one entry per usable address, so a device with two addresses appears twice. Addresses stay as
 * four bytes in network order, which is the order dottedText prints them in.
 * missingRecoveryPermissions changes nothing: it gives a text for the user, or nothing when both
 * capabilities are there. The functions share no state and need no order of calls.
 */
#include "ethconfig/recovery_interfaces.h"

#include <ifaddrs.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace ethconfig {

namespace {

struct InterfaceListFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// An address label ("eth0:1") names its device before the colon.
std::string deviceName(const char* label)
{
    const std::string name(label);
    return name.substr(0, name.find(':'));
}

bool hasEffective(const __user_cap_data_struct (&data)[2], int capability)
{
    // The kernel spreads capabilities over 32-bit words: number 12 is bit 12 of word 0, and number
    // 40 would be bit 8 of word 1.
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

} // namespace

std::vector<LocalInterface> recoveryInterfaces()
{
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return {};
    // Owned only once getifaddrs has succeeded; from here the list is freed on return and also
    // when push_back throws.
    std::unique_ptr<ifaddrs, InterfaceListFree> list(raw);
    std::vector<LocalInterface> interfaces;
    for (const ifaddrs* entry = raw; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test must come before the
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_BROADCAST) == 0 || (flags & IFF_LOOPBACK) != 0)
            continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (address->sin_addr.s_addr == 0)
            continue;
        LocalInterface found;
        std::memcpy(found.address.data(), &address->sin_addr.s_addr, 4);
        found.name = deviceName(entry->ifa_name);
        // The lookup takes the device's name, since a label such as "eth0:1" is no device. It
        // gives 0 if the device has gone since the list was made.
        found.index = static_cast<int>(if_nametoindex(found.name.c_str()));
        interfaces.push_back(std::move(found));
    }
    return interfaces;
}

std::string dottedText(const Ipv4& address)
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) + "." +
           std::to_string(address[3]);
}

std::optional<std::string> missingRecoveryPermissions()
{
    // Version 3 of the header makes the kernel fill two data words, hence the array of two; pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return "The program could not read its own permissions: " + std::string(std::strerror(errno)) + ".";
    std::string missing;
    if (!hasEffective(data, CAP_NET_ADMIN))
        missing += "CAP_NET_ADMIN (to add the module's address to the ARP table)";
    if (!hasEffective(data, CAP_NET_BIND_SERVICE))
        missing += std::string(missing.empty() ? "" : " and ") +
                   "CAP_NET_BIND_SERVICE (to send the recovery broadcast from port 1)";
    if (missing.empty())
        return std::nullopt;
    return "Recovering a module needs permissions this program does not have: " + missing +
           ".\nNothing has been changed.\n\nRun ethconfig as root, or grant them once with:\n"
           "sudo setcap cap_net_admin,cap_net_bind_service+ep \"$(command -v ethconfig)\"";
}

} // namespace ethconfig
