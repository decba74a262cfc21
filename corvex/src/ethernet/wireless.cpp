/*
 * Implements a handle-based interface for finding modules and reading or changing their wireless
 * settings. A search fills the handle's chain of records, choosing by MAC copies one of them into
 * the handle, and the reachability and settings calls then work on that copy. Reading and writing
 * settings each encode a request with a fresh ID, broadcast it through exchange and let the
 * matching decoder pick out the answer. A new search drops the choice, so a module must be chosen
 * again after it.
 */
#include <corvex/wireless.h>

#include "error_texts.h"
#include "exchange.h"
#include "local_subnets.h"
#include "mac_text.h"
#include "wire_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>

using corvex::ethernet::ExchangeOutcome;
using corvex::ethernet::Mac;
using corvex::ethernet::macOf;
using corvex::ethernet::SettingsStatus;
using corvex::ethernet::WirelessLink;

// State behind a handle. The chain is allocated once and overwritten by each search, and only its
// first `found` records count. `current` is a copy, not a pointer into the chain, and is empty
// until a module has been chosen.
struct corvex_qxe {
    explicit corvex_qxe(const corvex::EthernetService& service) : service(service), ethernet(service) {}

    corvex::EthernetService service;
    CCEthernet ethernet;
    ceth_device* chain = nullptr;
    int found = 0;
    std::optional<ceth_device> current;
    // Starts from a random seed, so separate handles are unlikely to use the same IDs and take
    // each other's answers.
    std::mt19937 requestIds{std::random_device{}()};
};

namespace {

const std::array<corvex::ErrorText, 10> kErrorTexts = {{
    {QXE_ERROR_ARGUMENT, "invalid argument"},
    {QXE_ERROR_NO_MODULE, "no module has been chosen"},
    {QXE_ERROR_NOT_FOUND, "the search found no module with this MAC address"},
    {QXE_ERROR_MAC_TEXT, "the MAC address is not written XX-XX-XX-XX-XX-XX"},
    {QXE_ERROR_PASSPHRASE, "a passphrase must have 1 to 63 characters"},
    {QXE_ERROR_REFUSED, "the module refused the request"},
    {QXE_ERROR_HEX_KEY_LENGTH, "a 64-bit hexadecimal key has 10 digits, a 128-bit one 26"},
    {QXE_ERROR_HEX_KEY_DIGITS, "the hexadecimal key holds a character that is no hexadecimal digit"},
    {QXE_ERROR_NETWORK, "no answer from the module"},
    {QXE_ERROR_SSID, "the SSID is empty or longer than 32 bytes"},
}};

// More than any one network segment of these modules holds; a search returns early only
// once this many answered.
constexpr int kMaxModules = 64;

// WEP's nominal sizes include a 24-bit initialization vector that is not part of the key: 64 - 24
// = 40 bits are 10 hex digits, and 128 - 24 = 104 bits are 26.
constexpr std::size_t kWep64HexDigits = 10;
constexpr std::size_t kWep128HexDigits = 26;

// The range test relies on the WEP constants having consecutive values with no other mode between
// them.
bool isWep(int security)
{
    return security >= QXE_WEP64_OPEN && security <= QXE_WEP128_SHARED;
}

bool isWpa(int security)
{
    return security == QXE_WPA_TKIP || security == QXE_WPA2_AES;
}

// Returns 0 when the key suits the security mode. Hexadecimal WEP keys are checked for digits
// before length, so a short key with a stray letter reports the letter; an empty one passes the
// digit test and fails on length. An open network or an unknown mode gives 0 here, and
// settingsProblem rejects the unknown mode later.
int keyProblem(int security, int keyEncoding, std::string_view key)
{
    if (isWep(security) && keyEncoding == QXE_KEY_HEXADECIMAL) {
        if (!std::all_of(key.begin(), key.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            return QXE_ERROR_HEX_KEY_DIGITS;
        const bool is64 = security == QXE_WEP64_OPEN || security == QXE_WEP64_SHARED;
        return key.size() == (is64 ? kWep64HexDigits : kWep128HexDigits) ? 0 : QXE_ERROR_HEX_KEY_LENGTH;
    }
    if (isWep(security) || isWpa(security))
        return key.empty() || key.size() > QXE_KEY_LENGTH ? QXE_ERROR_PASSPHRASE : 0;
    return 0;
}

// Reports the first problem in a fixed order: SSID, key, then the numeric settings. It reads
// `ssid` directly because the caller fills link.ssid only after this check. A null key counts as
// an empty one.
int settingsProblem(const WirelessLink& link, const char* ssid, const char* key)
{
    if (ssid == nullptr || ssid[0] == '\0' || std::strlen(ssid) > QXE_SSID_LENGTH)
        return QXE_ERROR_SSID;
    if (const int problem = keyProblem(link.security, link.keyEncoding, key != nullptr ? key : ""))
        return problem;
    const bool known = link.topology >= QXE_INFRASTRUCTURE && link.topology <= QXE_AD_HOC && link.channel >= 0 &&
                       link.channel <= QXE_CHANNEL_COUNT && link.security >= QXE_SECURITY_NONE && link.security <= QXE_WPA2_AES &&
                       (link.keyEncoding == QXE_KEY_HEXADECIMAL || link.keyEncoding == QXE_KEY_PASSPHRASE);
    // Modules offer WPA only as a client of an access point, and take its key as a passphrase.
    const bool wpaFits = !isWpa(link.security) ||
                         (link.topology == QXE_INFRASTRUCTURE && link.keyEncoding == QXE_KEY_PASSPHRASE);
    return known && wpaFits ? 0 : QXE_ERROR_ARGUMENT;
}

// `status` may be read only after Answered: the exchange ends that way when the callback has
// accepted a datagram, and it does so only once the status is set.
int resultOf(ExchangeOutcome outcome, const std::optional<SettingsStatus>& status)
{
    if (outcome != ExchangeOutcome::Answered)
        return QXE_ERROR_NETWORK;
    return *status == SettingsStatus::Taken ? 0 : QXE_ERROR_REFUSED;
}

} // namespace

const char* qxe_strerror(int result)
{
    return corvex::errorText(kErrorTexts, result);
}

int QXE_Initialize(QXE_HANDLE* handle)
{
    return QXE_Initialize(handle, corvex::EthernetService{});
}

int QXE_Initialize(QXE_HANDLE* handle, const corvex::EthernetService& service)
{
    if (handle == nullptr)
        return QXE_ERROR_ARGUMENT;
    auto* created = new corvex_qxe(service);
    // All records are allocated here, so a search can reuse the chain without allocating.
    created->chain = created->ethernet.Alloc(kMaxModules);
    *handle = created;
    return 0;
}

void QXE_Cleanup(QXE_HANDLE handle)
{
    delete handle;  // the chain goes with its CCEthernet
}

int QXE_SearchForModules(QXE_HANDLE handle)
{
    if (handle == nullptr)
        return QXE_ERROR_ARGUMENT;
    // The old results are dropped before the search, so a failed one leaves neither a chosen
    // module nor records that QXE_ModuleByMAC could still find.
    handle->current.reset();
    handle->found = 0;
    const int found = handle->ethernet.find_devices(CETH_FIND_ALL, kMaxModules, handle->chain);
    if (found < 0)
        return found == CETH_ERROR_ARGUMENT ? QXE_ERROR_ARGUMENT : QXE_ERROR_NETWORK;
    handle->found = found;
    return found;
}

int QXE_ModuleByMAC(QXE_HANDLE handle, const char* mac)
{
    if (handle == nullptr || mac == nullptr)
        return QXE_ERROR_ARGUMENT;
    const auto wanted = corvex::ethernet::parseMacText(mac);
    if (!wanted)
        return QXE_ERROR_MAC_TEXT;
    const ceth_device* record = handle->chain;
    // The chain is allocated for kMaxModules records however few answered; the count keeps the
    // loop away from those this search did not fill.
    for (int i = 0; i < handle->found && record != nullptr; ++i, record = record->next) {
        if (macOf(*record) == *wanted) {
            handle->current = *record;
            return 0;
        }
    }
    // An unknown MAC also cancels the earlier choice, so later calls cannot reach the wrong
    // module. A null or badly written MAC returns above and leaves the choice in place.
    handle->current.reset();
    return QXE_ERROR_NOT_FOUND;
}

// Gives 0 for a null handle or when no module is chosen, so 0 alone does not prove the module is
// outside the local subnets.
int QXE_IsReachable(QXE_HANDLE handle)
{
    if (handle == nullptr || !handle->current)
        return 0;
    corvex::ethernet::Ipv4 address;
    std::copy(std::begin(handle->current->ip), std::end(handle->current->ip), address.begin());
    return corvex::ethernet::inCurrentLocalSubnet(address, handle->service.loopbackOnly) ? 1 : 0;
}

// The caller's variables are written only on success. `ssid` must have room for QXE_SSID_LENGTH
// bytes and the terminator.
int QXE_GetWirelessConfig(QXE_HANDLE handle, int* topology, char* ssid, int* channel, int* security,
                          int* keyEncoding)
{
    if (handle == nullptr || topology == nullptr || ssid == nullptr || channel == nullptr || security == nullptr ||
        keyEncoding == nullptr)
        return QXE_ERROR_ARGUMENT;
    if (!handle->current)
        return QXE_ERROR_NO_MODULE;
    const Mac mac = macOf(*handle->current);
    const std::uint32_t requestId = handle->requestIds();
    const auto request = corvex::ethernet::encodeWirelessRead(requestId, mac);
    std::optional<corvex::ethernet::WirelessReadAnswer> read;
    // Foreign or malformed datagrams decode to nothing and the wait goes on. A refusal decodes to
    // a value without a link, so it ends the exchange at once instead of running into the timeout.
    const auto outcome = corvex::ethernet::exchange(handle->service, request, [&](std::span<const std::uint8_t> answer) {
        read = corvex::ethernet::decodeWirelessReadAnswer(answer, requestId, mac);
        return read.has_value();
    });
    if (outcome != ExchangeOutcome::Answered)
        return QXE_ERROR_NETWORK;
    if (!read->link)
        return QXE_ERROR_REFUSED;
    *topology = read->link->topology;
    *channel = read->link->channel;
    *security = read->link->security;
    *keyEncoding = read->link->keyEncoding;
    // The decoder took no more than QXE_SSID_LENGTH bytes, whatever the module sent.
    std::memcpy(ssid, read->link->ssid.c_str(), read->link->ssid.size() + 1);
    return 0;
}

int QXE_SetWirelessConfig(QXE_HANDLE handle, int topology, const char* ssid, int channel, int security,
                          int keyEncoding, const char* key)
{
    if (handle == nullptr)
        return QXE_ERROR_ARGUMENT;
    WirelessLink link{.topology = topology, .channel = channel, .security = security, .keyEncoding = keyEncoding,
                      .ssid = {}};
    if (const int problem = settingsProblem(link, ssid, key))
        return problem;
    if (!handle->current)
        return QXE_ERROR_NO_MODULE;
    // Assigned only now because settingsProblem has ruled out a null pointer, from which a
    // std::string must not be built.
    link.ssid = ssid;
    const Mac mac = macOf(*handle->current);
    const std::uint32_t requestId = handle->requestIds();
    // An open network has no key, so none leaves this machine.
    const std::string_view keyToSend = security == QXE_SECURITY_NONE || key == nullptr ? "" : key;
    auto request = corvex::ethernet::encodeWirelessSettings(requestId, mac, link, keyToSend);
    std::optional<SettingsStatus> status;
    // Repeats of the request carry the same ID, so a late answer to an earlier copy is accepted
    // too.
    const auto outcome = corvex::ethernet::exchange(handle->service, request, [&](std::span<const std::uint8_t> answer) {
        status = corvex::ethernet::decodeWirelessSettingsAnswer(answer, requestId, mac);
        return status.has_value();
    });
    // Wiped only after the exchange, which may send the buffer again. Unlike a plain memset before
    // the buffer is freed, explicit_bzero is not optimized away.
    explicit_bzero(request.data(), request.size());
    return resultOf(outcome, status);
}
