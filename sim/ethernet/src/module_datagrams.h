// The module's side of the discovery and settings datagrams, written from docs/protocol.md
// alone ("Ethernet modules") so that a fault in the library's codec cannot hide here.
#pragma once

#include <velkorsim_ethernet/ethernet_modules.h>

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace velkorsim::ethernet {

struct SearchRequest {
    std::uint32_t requestId = 0;
};

struct SettingsRequest {
    std::uint32_t requestId = 0;
    HeardSettings settings;
    bool nameTerminated = false;
};

struct WirelessReadRequest {
    std::uint32_t requestId = 0;
    Mac mac{};
};

struct WirelessSettingsRequest {
    std::uint32_t requestId = 0;
    Mac mac{};
    WirelessLinkSettings link;
    bool wellFormed = false;  // SSID and key terminated, every value in its range
};

using ModuleRequest = std::variant<SearchRequest, SettingsRequest, WirelessReadRequest, WirelessSettingsRequest>;

// Nothing for a datagram that is not a request of the service.
std::optional<ModuleRequest> parseRequest(std::span<const std::uint8_t> datagram);

std::vector<std::uint8_t> searchAnswer(std::uint32_t requestId, const EthernetModuleSettings& module);
std::vector<std::uint8_t> settingsAnswer(std::uint32_t requestId, const Mac& mac, bool taken);
// `link` is nothing for a refusal.
std::vector<std::uint8_t> wirelessReadAnswer(std::uint32_t requestId, const Mac& mac,
                                             const WirelessLinkSettings* link);
std::vector<std::uint8_t> wirelessSettingsAnswer(std::uint32_t requestId, const Mac& mac, bool taken);

} // namespace velkorsim::ethernet
