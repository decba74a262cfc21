// What "Apply Changes" sends: the settings that the fields change against the module's
// record from the last search, and the setting code that carries them.
#pragma once

#include <corvex/ethernet.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ethconfig {

using Ipv4 = std::array<std::uint8_t, 4>;

// The settings fields as the user left them; a blank address field reads as 0.0.0.0.
struct NetworkFields {
    bool dhcp = false;
    std::string name;
    Ipv4 address{};
    Ipv4 netmask{};
    Ipv4 gateway{};
};

enum ChangeBit : unsigned {
    kAddressChanged = 1,  // a static address is sent: switched from DHCP, or an address differs
    kDhcpSwitchedOn = 2,
    kNameChanged = 4,
};

// A combination of ChangeBit. Switching DHCP either way decides between the first two bits
// alone; the addresses are compared only while the DHCP state stays as it was.
unsigned changeSetFor(const NetworkFields& fields, const ceth_device& record);

// What a change set sends. The code equals the change set: 1, 2, 4, 5 or 6; 0 sends nothing.
struct SettingCode {
    int code = 0;
    bool sendsAddress = false;  // address, mask and gateway follow; the mask is tested first
    bool sendsName = false;
};
SettingCode settingCodeFor(unsigned changeSet);

// Why a name cannot be sent, or nothing when it can: a module holds at most 19 characters,
// and only printable ASCII reads the same on every module's setup menu.
std::optional<std::string> deviceNameProblem(const std::string& name);

// A 32-bit setting argument whose bytes in memory are the octets first to last.
std::uint32_t addressArgument(const Ipv4& octets);

} // namespace ethconfig
