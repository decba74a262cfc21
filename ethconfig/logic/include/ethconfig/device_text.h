// How a module's record reads in the device list and the settings fields.
#pragma once

#include <corvex/ethernet.h>

#include <string>

namespace ethconfig {

// "Velkor Ethernet" ... "Ostrel Wireless", "UNKNOWN" for any other type.
std::string deviceTypeName(int type);

// "00-0A-1B-2C-3D-4E": upper-case, as the MAC field shows and compares it.
std::string macText(const std::uint8_t (&mac)[6]);

// "192 . 168 . 1 . 20", as the list's IP column shows it.
std::string ipColumnText(const std::uint8_t (&ip)[4]);

// The record's name, or a single blank so that an unnamed module's row is still one to click.
std::string nameColumnText(const ceth_device& device);

std::string dhcpColumnText(const ceth_device& device);

// Only this type has a wireless link that the program can configure; the other wireless
// kinds are set up another way.
bool isConfigurableWireless(const ceth_device& device);

} // namespace ethconfig
