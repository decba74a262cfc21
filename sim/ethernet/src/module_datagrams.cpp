#include "module_datagrams.h"

#include <algorithm>
#include <cstring>

namespace velkorsim::ethernet {

namespace {

// Offsets and sizes as docs/protocol.md lays them out.
constexpr std::uint8_t kMagic[4] = {'V', 'N', 'E', 'T'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kOperationAt = 5;
constexpr std::size_t kRequestIdAt = 6;
constexpr std::size_t kBodyAt = 10;
constexpr std::size_t kNameSize = 20;

constexpr std::uint8_t kSearch = 0x01;
constexpr std::uint8_t kSearchAnswer = 0x81;
constexpr std::uint8_t kSettings = 0x02;
constexpr std::uint8_t kSettingsAnswer = 0x82;

constexpr std::size_t kSearchSize = kBodyAt;
constexpr std::size_t kSettingsSize = kBodyAt + 6 + 1 + 12 + kNameSize;

// Settings request body: MAC at 0, code at 6, address at 7, mask at 11, gateway at 15,
// name at 19.
constexpr std::size_t kSetMac = kBodyAt;
constexpr std::size_t kSetCode = kBodyAt + 6;
constexpr std::size_t kSetAddress = kBodyAt + 7;
constexpr std::size_t kSetMask = kBodyAt + 11;
constexpr std::size_t kSetGateway = kBodyAt + 15;
constexpr std::size_t kSetName = kBodyAt + 19;

template <std::size_t N>
std::array<std::uint8_t, N> take(std::span<const std::uint8_t> datagram, std::size_t at)
{
    std::array<std::uint8_t, N> out;
    std::memcpy(out.data(), datagram.data() + at, N);
    return out;
}

std::vector<std::uint8_t> header(std::uint8_t operation, std::uint32_t requestId)
{
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.push_back(kVersion);
    out.push_back(operation);
    out.push_back(static_cast<std::uint8_t>(requestId >> 24));
    out.push_back(static_cast<std::uint8_t>(requestId >> 16));
    out.push_back(static_cast<std::uint8_t>(requestId >> 8));
    out.push_back(static_cast<std::uint8_t>(requestId));
    return out;
}

template <class Bytes>
void append(std::vector<std::uint8_t>& out, const Bytes& bytes)
{
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

} // namespace

std::optional<ModuleRequest> parseRequest(std::span<const std::uint8_t> datagram)
{
    if (datagram.size() < kBodyAt || !std::equal(std::begin(kMagic), std::end(kMagic), datagram.begin()) ||
        datagram[4] != kVersion)
        return std::nullopt;
    const std::uint32_t requestId = (std::uint32_t{datagram[kRequestIdAt]} << 24) |
                                    (std::uint32_t{datagram[kRequestIdAt + 1]} << 16) |
                                    (std::uint32_t{datagram[kRequestIdAt + 2]} << 8) |
                                    datagram[kRequestIdAt + 3];
    const std::uint8_t operation = datagram[kOperationAt];
    if (operation == kSearch && datagram.size() == kSearchSize)
        return SearchRequest{requestId};
    if (operation != kSettings || datagram.size() != kSettingsSize)
        return std::nullopt;

    SettingsRequest request;
    request.requestId = requestId;
    request.settings.mac = take<6>(datagram, kSetMac);
    request.settings.code = datagram[kSetCode];
    request.settings.ip = take<4>(datagram, kSetAddress);
    request.settings.netmask = take<4>(datagram, kSetMask);
    request.settings.gateway = take<4>(datagram, kSetGateway);
    const auto name = datagram.subspan(kSetName, kNameSize);
    const auto end = std::find(name.begin(), name.end(), 0);
    request.nameTerminated = end != name.end();
    request.settings.name.assign(name.begin(), end);
    return request;
}

std::vector<std::uint8_t> searchAnswer(std::uint32_t requestId, const EthernetModuleSettings& module)
{
    auto out = header(kSearchAnswer, requestId);
    out.push_back(static_cast<std::uint8_t>(module.type));
    append(out, module.mac);
    append(out, module.ip);
    append(out, module.netmask);
    append(out, module.gateway);
    out.push_back(module.dhcp ? 1 : 0);
    std::array<std::uint8_t, kNameSize> name{};
    std::copy_n(module.name.begin(), std::min(module.name.size(), kNameSize - 1), name.begin());
    append(out, name);
    return out;
}

std::vector<std::uint8_t> settingsAnswer(std::uint32_t requestId, const Mac& mac, bool taken)
{
    auto out = header(kSettingsAnswer, requestId);
    append(out, mac);
    out.push_back(taken ? 0 : 1);
    return out;
}

} // namespace velkorsim::ethernet
