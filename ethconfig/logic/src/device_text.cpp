/*
 * Turns the raw fields of a module's record into display text, through a lookup table for the type
 * and fixed formats for the addresses.
 */
#include "ethconfig/device_text.h"

#include <array>
#include <cstdio>
#include <utility>

namespace ethconfig {

namespace {

const std::array<std::pair<int, const char*>, 7> kTypeNames = {{
    {1, "Velkor Ethernet"},
    {2, "Hexlon"},
    {3, "Velkor Wireless"},
    {4, "Zantor Ethernet"},
    {5, "Zantor POE"},
    {6, "Zantor Wireless"},
    {7, "Ostrel Wireless"},
}};

constexpr int kConfigurableWirelessType = 3;

} // namespace

std::string deviceTypeName(int type)
{
    for (const auto& [code, name] : kTypeNames)
        if (code == type)
            return name;
    return "UNKNOWN";
}

std::string macText(const std::uint8_t (&mac)[6])
{
    // Six pairs of digits, five dashes and the closing zero fill the 18 bytes exactly.
    char text[18];
    std::snprintf(text, sizeof text, "%2.2X-%2.2X-%2.2X-%2.2X-%2.2X-%2.2X", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return text;
}

std::string ipColumnText(const std::uint8_t (&ip)[4])
{
    // Four three-digit octets and three separators of three characters make 21 characters, 22
    // bytes with the closing zero.
    char text[24];
    std::snprintf(text, sizeof text, "%d . %d . %d . %d", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

std::string nameColumnText(const ceth_device& device)
{
    // The first byte alone decides, so the name needs no length check here.
    return device.name[0] == '\0' ? " " : device.name;
}

std::string dhcpColumnText(const ceth_device& device)
{
    return device.dhcp != 0 ? "YES" : "NO";
}

bool isConfigurableWireless(const ceth_device& device)
{
    return device.type == kConfigurableWirelessType;
}

} // namespace ethconfig
