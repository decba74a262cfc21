// The library's side of the modules' discovery and settings datagrams (docs/protocol.md,
// "Ethernet modules"). Every decoder checks the whole datagram and gives nothing for one
// that is malformed, foreign or answers another request.
#pragma once

#include <corvex/ethernet.h>
#include <corvex/wireless.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvex::ethernet {

using Mac = std::array<std::uint8_t, 6>;
using Ipv4 = std::array<std::uint8_t, 4>;

struct SettingsRequest {
    Mac mac{};
    int code = 0;
    Ipv4 address{};
    Ipv4 netmask{};
    Ipv4 gateway{};
    std::string name;  // at most CETH_NAME_LENGTH bytes
};

enum class SettingsStatus { Taken, Refused };

// A wireless link's settings as they travel; the key travels only towards the module.
struct WirelessLink {
    int topology = 0;     // 0 infrastructure, 1 ad hoc
    int channel = 0;      // 1-14, 0 none set
    int security = 0;     // 0-6
    int keyEncoding = 0;  // 0 hexadecimal, 1 passphrase
    std::string ssid;     // at most QXE_SSID_LENGTH bytes
};

// What a module answered to a wireless read: its link, or nothing when it refused.
struct WirelessReadAnswer {
    std::optional<WirelessLink> link;
};

Mac macOf(const ceth_device& device);

std::vector<std::uint8_t> encodeFindRequest(std::uint32_t requestId);

// Fills every field of `device` but `next`.
bool decodeFindAnswer(std::span<const std::uint8_t> datagram, std::uint32_t requestId,
                      ceth_device& device);

std::vector<std::uint8_t> encodeSettingsRequest(std::uint32_t requestId, const SettingsRequest& request);

std::optional<SettingsStatus> decodeSettingsAnswer(std::span<const std::uint8_t> datagram,
                                                   std::uint32_t requestId, const Mac& mac);

std::vector<std::uint8_t> encodeWirelessRead(std::uint32_t requestId, const Mac& mac);

std::optional<WirelessReadAnswer> decodeWirelessReadAnswer(std::span<const std::uint8_t> datagram,
                                                           std::uint32_t requestId, const Mac& mac);

// `key` holds at most QXE_KEY_LENGTH bytes. The datagram carries the key: wipe it once sent.
std::vector<std::uint8_t> encodeWirelessSettings(std::uint32_t requestId, const Mac& mac, const WirelessLink& link,
                                                 std::string_view key);

std::optional<SettingsStatus> decodeWirelessSettingsAnswer(std::span<const std::uint8_t> datagram,
                                                           std::uint32_t requestId, const Mac& mac);

} // namespace corvex::ethernet
