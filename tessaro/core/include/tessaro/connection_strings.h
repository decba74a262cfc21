// The connection strings the program hands to CCorvexW32::Open, and the texts of the Host
// tab's lists that they are built from.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

using Ipv4Address = std::array<uint8_t, 4>;

// A serial port as the port list shows it: "ttyUSB0", "COM3" or a path.
std::string serialConnection(std::string_view port);
// A dotted IPv4 address, optionally with ":port".
std::string tcpConnection(std::string_view address);
std::string tavrinConnection(int deviceNumber);

// The link as messages name it, from what the main window keeps of it: a serial link's
// device ("/dev/ttyUSB0", "/dev/pts/3") rather than its connection string; a TCP address as
// it was chosen ("127.0.0.1:1502"); anything else as it is.
std::string linkShownName(std::string_view linkAddress);

// At most this much of a typed address is used.
inline constexpr size_t kTypedAddressLimit = 19;

// "192.168.0.10"
std::string addressText(const Ipv4Address& address);

// The address texts of discovered modules in the order found, each address once.
std::vector<std::string> uniqueAddressTexts(std::span<const Ipv4Address> found);

// The device list's entry for a USB device: its name and its model, "Tavrin Lite 0 (8111)".
std::string tavrinListEntry(std::string_view deviceName, int model);

struct TavrinEntry {
    int deviceNumber;
    int model;
};

// Reads an entry made by tavrinListEntry back; the numbers may be decimal, octal with a
// leading 0 or hexadecimal with 0x. Nothing when the text is not such an entry.
std::optional<TavrinEntry> parseTavrinListEntry(const std::string& entry);

} // namespace tessaro
