// The library's side of the modules' discovery and settings datagrams (docs/protocol.md,
// "Ethernet modules"). Every decoder checks the whole datagram and gives nothing for one
// that is malformed, foreign or answers another request.
#pragma once

#include <corvex/ethernet.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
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

std::vector<std::uint8_t> encodeFindRequest(std::uint32_t requestId);

// Fills every field of `device` but `next`.
bool decodeFindAnswer(std::span<const std::uint8_t> datagram, std::uint32_t requestId,
                      ceth_device& device);

std::vector<std::uint8_t> encodeSettingsRequest(std::uint32_t requestId, const SettingsRequest& request);

std::optional<SettingsStatus> decodeSettingsAnswer(std::span<const std::uint8_t> datagram,
                                                   std::uint32_t requestId, const Mac& mac);

} // namespace corvex::ethernet
