/*
 * Builds and parses the datagrams exchanged with the modules, each a fixed-size record behind a
 * common header. Encoders append fields through Writer; decoders compare the datagram's size with
 * the exact expected one, then consume the fields in order through Reader, which does no bounds
 * checks of its own. Field order in the code is therefore the wire layout, and a changed field
 * needs its size constant changed too. An answer counts only if its header repeats the request's
 * ID, and all answers but the find answer must also carry the expected MAC.
 */
#include "wire_format.h"

#include <algorithm>
#include <cstring>

namespace corvex::ethernet {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'V', 'N', 'E', 'T'};
constexpr std::uint8_t kVersion = 1;
// Each answer's operation code is its request's with the top bit set: 0x01 is answered by 0x81.
constexpr std::uint8_t kFindRequest = 0x01;
constexpr std::uint8_t kFindAnswer = 0x81;
constexpr std::uint8_t kSettingsRequest = 0x02;
constexpr std::uint8_t kSettingsAnswer = 0x82;
constexpr std::uint8_t kWirelessRead = 0x03;
constexpr std::uint8_t kWirelessReadAnswer = 0x83;
constexpr std::uint8_t kWirelessSettings = 0x04;
constexpr std::uint8_t kWirelessSettingsAnswer = 0x84;

// Four magic bytes, the version, the operation and a four-byte request ID: 4 + 1 + 1 + 4 = 10.
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kNameField = CETH_NAME_LENGTH + 1;
// After the header come type, MAC, three IPv4 addresses, the DHCP flag and the name, in the order
// decodeFindAnswer reads them.
constexpr std::size_t kFindAnswerSize = kHeaderSize + 1 + 6 + 3 * 4 + 1 + kNameField;
constexpr std::size_t kSettingsRequestSize = kHeaderSize + 6 + 1 + 3 * 4 + kNameField;
constexpr std::size_t kSettingsAnswerSize = kHeaderSize + 6 + 1;
constexpr std::size_t kSsidField = QXE_SSID_LENGTH + 1;
constexpr std::size_t kKeyField = QXE_KEY_LENGTH + 1;
constexpr std::size_t kWirelessReadSize = kHeaderSize + 6;
// The 6 is the MAC, the 1 the status, and the 4 one byte each for topology, channel, security and
// key encoding.
constexpr std::size_t kWirelessReadAnswerSize = kHeaderSize + 6 + 1 + 4 + kSsidField;
constexpr std::size_t kWirelessSettingsSize = kHeaderSize + 6 + 4 + kSsidField + kKeyField;

// The highest value of each small setting, as a module may report or take it.
constexpr int kHighestTopology = 1;
constexpr int kHighestChannel = QXE_CHANNEL_COUNT;
constexpr int kHighestSecurity = 6;
constexpr int kHighestKeyEncoding = 1;

// Appends fields to one growing buffer. The encoders pass the datagram's full size, so the buffer
// is reserved once and not reallocated while filling; a datagram holding a key thus leaves no
// earlier copy in freed memory.
class Writer {
public:
    explicit Writer(std::size_t size) { m_bytes.reserve(size); }

    void byte(std::uint8_t value) { m_bytes.push_back(value); }
    template <std::size_t N>
    void bytes(const std::array<std::uint8_t, N>& values)
    {
        m_bytes.insert(m_bytes.end(), values.begin(), values.end());
    }
    void header(std::uint8_t operation, std::uint32_t requestId)
    {
        bytes(kMagic);
        byte(kVersion);
        byte(operation);
        // Most significant byte first: 0x01020304 goes out as 01 02 03 04, the order
        // Reader::header puts together again.
        for (int shift = 24; shift >= 0; shift -= 8)
            byte(static_cast<std::uint8_t>(requestId >> shift));
    }
    void name(const std::string& text) { terminated<kNameField>(text); }
    // Zero-padded, and always with its terminator.
    template <std::size_t N>
    void terminated(std::string_view text)
    {
        // Longer text is cut to N - 1 bytes so that at least one zero follows. With N = 5, "abc"
        // is padded with two zeros and "abcdef" becomes "abcd" and one zero.
        const std::size_t length = std::min(text.size(), N - 1);
        m_bytes.insert(m_bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
        m_bytes.insert(m_bytes.end(), N - length, 0);
    }
    // Moves the buffer out, so the writer is finished after this call.
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Walks a datagram from front to back, each call dropping what it read from m_rest. Reading past
// the end is undefined, so a decoder must check the total size before it creates a reader.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> datagram) : m_rest(datagram) {}

    std::uint8_t byte()
    {
        const std::uint8_t value = m_rest.front();
        m_rest = m_rest.subspan(1);
        return value;
    }
    template <std::size_t N>
    void bytes(std::uint8_t (&out)[N])
    {
        std::memcpy(out, m_rest.data(), N);
        m_rest = m_rest.subspan(N);
    }
    template <std::size_t N>
    bool matches(const std::array<std::uint8_t, N>& expected)
    {
        const bool same = std::equal(expected.begin(), expected.end(), m_rest.begin());
        // The field is consumed even on a mismatch, so the position does not depend on the result.
        m_rest = m_rest.subspan(N);
        return same;
    }
    // Nothing when the field holds no terminator.
    template <std::size_t N>
    std::optional<std::string> terminated()
    {
        const auto field = m_rest.first(N);
        m_rest = m_rest.subspan(N);
        // The text ends at the first zero; whatever follows it within the field is ignored.
        const auto end = std::find(field.begin(), field.end(), 0);
        if (end == field.end())
            return std::nullopt;
        return std::string(field.begin(), end);
    }
    bool header(std::uint8_t operation, std::uint32_t requestId)
    {
        // The tests stop at the first mismatch and leave the reader partway through the header, so
        // after false the datagram has to be dropped.
        if (!matches(kMagic) || byte() != kVersion || byte() != operation)
            return false;
        std::uint32_t id = 0;
        for (int i = 0; i < 4; ++i)
            id = (id << 8) | byte();
        return id == requestId;
    }

private:
    std::span<const std::uint8_t> m_rest;
};

// A status byte other than 0 or 1 gives nothing, which makes the callers treat the whole datagram
// as malformed.
std::optional<SettingsStatus> statusOf(std::uint8_t status)
{
    switch (status) {
    case 0:
        return SettingsStatus::Taken;
    case 1:
        return SettingsStatus::Refused;
    default:
        return std::nullopt;
    }
}

// Settings answers of either kind: the MAC and one status byte.
std::optional<SettingsStatus> decodeStatusAnswer(std::span<const std::uint8_t> datagram, std::uint8_t operation,
                                                 std::uint32_t requestId, const Mac& mac)
{
    if (datagram.size() != kSettingsAnswerSize)
        return std::nullopt;
    Reader reader(datagram);
    // The MAC must match as well as the ID, because requests are broadcast and another module's
    // answer must not be taken for this one's.
    if (!reader.header(operation, requestId) || !reader.matches(mac))
        return std::nullopt;
    return statusOf(reader.byte());
}

} // namespace

Mac macOf(const ceth_device& device)
{
    Mac mac;
    std::copy(std::begin(device.mac), std::end(device.mac), mac.begin());
    return mac;
}

std::vector<std::uint8_t> encodeFindRequest(std::uint32_t requestId)
{
    Writer writer(kHeaderSize);
    writer.header(kFindRequest, requestId);
    return writer.take();
}

// Decodes into a local record and assigns it only after every check has passed, so a rejected
// datagram leaves `device` as it was.
bool decodeFindAnswer(std::span<const std::uint8_t> datagram, std::uint32_t requestId,
                      ceth_device& device)
{
    if (datagram.size() != kFindAnswerSize)
        return false;
    Reader reader(datagram);
    if (!reader.header(kFindAnswer, requestId))
        return false;
    ceth_device decoded{};
    decoded.type = reader.byte();
    reader.bytes(decoded.mac);
    reader.bytes(decoded.ip);
    reader.bytes(decoded.netmask);
    reader.bytes(decoded.gateway);
    const std::uint8_t dhcp = reader.byte();
    std::uint8_t name[kNameField];
    reader.bytes(name);
    // A name without its terminator would run past the record when a program prints it.
    if (dhcp > 1 || std::find(std::begin(name), std::end(name), 0) == std::end(name))
        return false;
    decoded.dhcp = dhcp;
    std::memcpy(decoded.name, name, kNameField);
    // The assignment below replaces the whole record, so the link to the next one is carried over
    // first; otherwise the caller's chain would break here.
    decoded.next = device.next;
    device = decoded;
    return true;
}

std::vector<std::uint8_t> encodeSettingsRequest(std::uint32_t requestId, const SettingsRequest& request)
{
    Writer writer(kSettingsRequestSize);
    writer.header(kSettingsRequest, requestId);
    writer.bytes(request.mac);
    writer.byte(static_cast<std::uint8_t>(request.code));
    // The layout is the same whatever the code selects: a group that is not being set still takes
    // its place, filled with zeros, and the caller's values for it are not sent.
    const bool sendsAddress = (request.code & CETH_SET_ADDRESS) != 0;
    writer.bytes(sendsAddress ? request.address : Ipv4{});
    writer.bytes(sendsAddress ? request.netmask : Ipv4{});
    writer.bytes(sendsAddress ? request.gateway : Ipv4{});
    writer.name((request.code & CETH_SET_NAME) != 0 ? request.name : std::string());
    return writer.take();
}

std::optional<SettingsStatus> decodeSettingsAnswer(std::span<const std::uint8_t> datagram,
                                                   std::uint32_t requestId, const Mac& mac)
{
    return decodeStatusAnswer(datagram, kSettingsAnswer, requestId, mac);
}

std::vector<std::uint8_t> encodeWirelessRead(std::uint32_t requestId, const Mac& mac)
{
    Writer writer(kWirelessReadSize);
    writer.header(kWirelessRead, requestId);
    writer.bytes(mac);
    return writer.take();
}

// Keeps three cases apart: nothing for a datagram that is not the awaited answer, an answer
// without a link when the module refused, and an answer with a link when it gave its settings.
std::optional<WirelessReadAnswer> decodeWirelessReadAnswer(std::span<const std::uint8_t> datagram,
                                                           std::uint32_t requestId, const Mac& mac)
{
    if (datagram.size() != kWirelessReadAnswerSize)
        return std::nullopt;
    Reader reader(datagram);
    if (!reader.header(kWirelessReadAnswer, requestId) || !reader.matches(mac))
        return std::nullopt;
    const auto status = statusOf(reader.byte());
    if (!status)
        return std::nullopt;
    // The settings fields of a refusal are not examined, so their content cannot turn it into a
    // malformed answer.
    if (*status == SettingsStatus::Refused)
        return WirelessReadAnswer{};
    WirelessLink link;
    link.topology = reader.byte();
    link.channel = reader.byte();
    link.security = reader.byte();
    link.keyEncoding = reader.byte();
    // Values no dialog can show are as malformed as an SSID that overruns its field.
    auto ssid = reader.terminated<kSsidField>();
    // Only upper limits are tested, since values read from unsigned bytes cannot be negative.
    if (!ssid || link.topology > kHighestTopology || link.channel > kHighestChannel ||
        link.security > kHighestSecurity || link.keyEncoding > kHighestKeyEncoding)
        return std::nullopt;
    link.ssid = std::move(*ssid);
    return WirelessReadAnswer{std::move(link)};
}

std::vector<std::uint8_t> encodeWirelessSettings(std::uint32_t requestId, const Mac& mac, const WirelessLink& link,
                                                 std::string_view key)
{
    Writer writer(kWirelessSettingsSize);
    writer.header(kWirelessSettings, requestId);
    writer.bytes(mac);
    // Each value is narrowed to one byte, so 256 would travel as 0; the ranges have to be checked
    // before this call. The order matches the one decodeWirelessReadAnswer reads.
    for (int value : {link.topology, link.channel, link.security, link.keyEncoding})
        writer.byte(static_cast<std::uint8_t>(value));
    writer.terminated<kSsidField>(link.ssid);
    writer.terminated<kKeyField>(key);
    return writer.take();
}

std::optional<SettingsStatus> decodeWirelessSettingsAnswer(std::span<const std::uint8_t> datagram,
                                                           std::uint32_t requestId, const Mac& mac)
{
    return decodeStatusAnswer(datagram, kWirelessSettingsAnswer, requestId, mac);
}

} // namespace corvex::ethernet
