/*
 * Decodes the request datagrams sent to an Ethernet module and encodes the answers it sends back.
 * parseRequest settles the fixed header and the exact length first, so the code behind it can read
 * fields at constant offsets. The answer functions go the other way: each starts from header,
 * which writes the request id back, and appends fixed-width fields. Nothing is kept between calls,
 * so an answer matches its request only if the caller passes the same id on.
 */
#include "module_datagrams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace velkorsim::ethernet {

namespace {

// Offsets and sizes as docs/protocol.md lays them out.
constexpr std::uint8_t kMagic[4] = {'V', 'N', 'E', 'T'};
constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kOperationAt = 5;
constexpr std::size_t kRequestIdAt = 6;
constexpr std::size_t kBodyAt = 10;
constexpr std::size_t kNameSize = 20;

// An answer carries its request's operation with the top bit set: 0x02 is answered by 0x82.
constexpr std::uint8_t kSearch = 0x01;
constexpr std::uint8_t kSearchAnswer = 0x81;
constexpr std::uint8_t kSettings = 0x02;
constexpr std::uint8_t kSettingsAnswer = 0x82;
constexpr std::uint8_t kWirelessRead = 0x03;
constexpr std::uint8_t kWirelessReadAnswer = 0x83;
constexpr std::uint8_t kWirelessSettings = 0x04;
constexpr std::uint8_t kWirelessSettingsAnswer = 0x84;

constexpr std::size_t kSearchSize = kBodyAt;
// 10 + 6 + 1 + 12 + 20 = 49 bytes, the 12 being address, mask and gateway. parseRequest compares
// sizes for equality, so a changed field width has to be changed here too.
constexpr std::size_t kSettingsSize = kBodyAt + 6 + 1 + 12 + kNameSize;
constexpr std::size_t kSsidSize = 33;
constexpr std::size_t kKeySize = 64;
constexpr std::size_t kWirelessReadSize = kBodyAt + 6;
// 10 + 6 + 4 + 33 + 64 = 117 bytes; the key field starts at 53 and ends exactly there.
constexpr std::size_t kWirelessSettingsSize = kBodyAt + 6 + 4 + kSsidSize + kKeySize;

// Wireless settings body: MAC at 0, topology, channel, security and key encoding at 6-9,
// SSID at 10, key at 43.
constexpr std::size_t kWirelessMac = kBodyAt;
constexpr std::size_t kWirelessValues = kBodyAt + 6;
constexpr std::size_t kWirelessSsid = kBodyAt + 10;
constexpr std::size_t kWirelessKey = kWirelessSsid + kSsidSize;

// Settings request body: MAC at 0, code at 6, address at 7, mask at 11, gateway at 15,
// name at 19.
constexpr std::size_t kSetMac = kBodyAt;
constexpr std::size_t kSetCode = kBodyAt + 6;
constexpr std::size_t kSetAddress = kBodyAt + 7;
constexpr std::size_t kSetMask = kBodyAt + 11;
constexpr std::size_t kSetGateway = kBodyAt + 15;
constexpr std::size_t kSetName = kBodyAt + 19;

// Does no bounds check of its own: the datagram must hold at least `at` + N bytes, which
// parseRequest ensures by comparing the whole length before any call.
template <std::size_t N>
std::array<std::uint8_t, N> take(std::span<const std::uint8_t> datagram, std::size_t at)
{
    std::array<std::uint8_t, N> out;
    std::memcpy(out.data(), datagram.data() + at, N);
    return out;
}

std::vector<std::uint8_t> header(std::uint8_t operation, std::uint32_t requestId)
{
    // What is pushed here must add up to kBodyAt, 4 + 1 + 1 + 4 = 10 bytes. The id goes out high
    // byte first, so 0x01020304 becomes 01 02 03 04.
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.push_back(kVersion);
    out.push_back(operation);
    out.push_back(static_cast<std::uint8_t>(requestId >> 24));
    out.push_back(static_cast<std::uint8_t>(requestId >> 16));
    out.push_back(static_cast<std::uint8_t>(requestId >> 8));
    out.push_back(static_cast<std::uint8_t>(requestId));
    return out;
}

// The text up to its terminator; nothing when the field has none.
std::optional<std::string> terminatedText(std::span<const std::uint8_t> field)
{
    // A field that begins with zero gives an empty text, which still counts as present. The
    // 33-byte SSID field needs one byte for its zero, so the longest SSID accepted has 32
    // characters.
    const auto end = std::find(field.begin(), field.end(), 0);
    if (end == field.end())
        return std::nullopt;
    return std::string(field.begin(), end);
}

template <std::size_t N>
void appendText(std::vector<std::uint8_t>& out, const std::string& text)
{
    // The zeroed array pads short texts, and copying at most N - 1 characters keeps the last byte
    // zero: a name of 25 characters in a 20-byte field is cut to 19 and its terminator.
    std::array<std::uint8_t, N> field{};
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field.begin());
    out.insert(out.end(), field.begin(), field.end());
}

WirelessSettingsRequest parseWirelessSettings(std::uint32_t requestId, std::span<const std::uint8_t> datagram)
{
    WirelessSettingsRequest request;
    request.requestId = requestId;
    request.mac = take<6>(datagram, kWirelessMac);
    request.link.topology = datagram[kWirelessValues];
    request.link.channel = datagram[kWirelessValues + 1];
    request.link.security = datagram[kWirelessValues + 2];
    request.link.keyEncoding = datagram[kWirelessValues + 3];
    const auto ssid = terminatedText(datagram.subspan(kWirelessSsid, kSsidSize));
    const auto key = terminatedText(datagram.subspan(kWirelessKey, kKeySize));
    // A bad value does not drop the request: with channel 15, say, it is still returned, marked as
    // not well formed and with SSID and key left at their defaults, so the caller can still see
    // the id and MAC.
    request.wellFormed = ssid && key && request.link.topology <= 1 && request.link.channel <= 14 &&
                         request.link.security <= 6 && request.link.keyEncoding <= 1;
    if (request.wellFormed) {
        request.link.ssid = *ssid;
        request.link.key = *key;
    }
    return request;
}

template <class Bytes>
void append(std::vector<std::uint8_t>& out, const Bytes& bytes)
{
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

} // namespace

std::optional<ModuleRequest> parseRequest(std::span<const std::uint8_t> datagram)
{
    // The size test has to come first, since the magic comparison and the version read both rely
    // on those bytes being there.
    if (datagram.size() < kBodyAt || !std::equal(std::begin(kMagic), std::end(kMagic), datagram.begin()) ||
        datagram[4] != kVersion)
        return std::nullopt;
    // Each byte that is shifted is widened to 32 unsigned bits first; as a plain int, a top byte
    // of 0x80 or more would be shifted into the sign bit.
    const std::uint32_t requestId = (std::uint32_t{datagram[kRequestIdAt]} << 24) |
                                    (std::uint32_t{datagram[kRequestIdAt + 1]} << 16) |
                                    (std::uint32_t{datagram[kRequestIdAt + 2]} << 8) |
                                    datagram[kRequestIdAt + 3];
    const std::uint8_t operation = datagram[kOperationAt];
    // Lengths must match exactly: a search with one byte too many matches no branch and ends as no
    // request at all.
    if (operation == kSearch && datagram.size() == kSearchSize)
        return SearchRequest{requestId};
    if (operation == kWirelessRead && datagram.size() == kWirelessReadSize)
        return WirelessReadRequest{requestId, take<6>(datagram, kWirelessMac)};
    if (operation == kWirelessSettings && datagram.size() == kWirelessSettingsSize)
        return parseWirelessSettings(requestId, datagram);
    // Catches both unknown operations and known ones of the wrong length, which fell through the
    // tests above.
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
    // Without a zero, `end` is the field's end and all 20 bytes become the name; unlike the
    // wireless texts it is kept, and nameTerminated tells the caller.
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
    appendText<kNameSize>(out, module.name);
    return out;
}

std::vector<std::uint8_t> settingsAnswer(std::uint32_t requestId, const Mac& mac, bool taken)
{
    auto out = header(kSettingsAnswer, requestId);
    append(out, mac);
    // The status byte is the reverse of the flag: 0 means taken, 1 means refused.
    out.push_back(taken ? 0 : 1);
    return out;
}

std::vector<std::uint8_t> wirelessReadAnswer(std::uint32_t requestId, const Mac& mac,
                                             const WirelessLinkSettings* link)
{
    auto out = header(kWirelessReadAnswer, requestId);
    append(out, mac);
    out.push_back(link != nullptr ? 0 : 1);
    // A refusal keeps the full layout, filled from a default link, so both outcomes are 10 + 6 + 1
    // + 4 + 33 = 54 bytes long. The key is left out of the answer.
    const WirelessLinkSettings none;
    const WirelessLinkSettings& shown = link != nullptr ? *link : none;
    for (int value : {shown.topology, shown.channel, shown.security, shown.keyEncoding})
        out.push_back(static_cast<std::uint8_t>(value));
    appendText<kSsidSize>(out, shown.ssid);
    return out;
}

std::vector<std::uint8_t> wirelessSettingsAnswer(std::uint32_t requestId, const Mac& mac, bool taken)
{
    auto out = header(kWirelessSettingsAnswer, requestId);
    append(out, mac);
    out.push_back(taken ? 0 : 1);
    return out;
}

} // namespace velkorsim::ethernet
