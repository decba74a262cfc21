/*
 * Finds modules by broadcast and changes their settings. A caller takes a chain of records from
 * Alloc, lets find_devices fill it with the answers, and passes a filled record to one of the
 * set_information overloads. These check that the code fits the arguments given and build a
 * request for Impl::send, in which the record's MAC names the module. Searches and settings draw
 * their request ids from one generator, and the id goes to the decoder with each datagram
 * received.
 */
#include <corvex/ethernet.h>

#include "broadcast_socket.h"
#include "error_texts.h"
#include "exchange.h"
#include "wire_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <random>
#include <utility>

namespace {

using corvex::ethernet::BroadcastSocket;
using corvex::ethernet::Ipv4;
using corvex::ethernet::Mac;
using corvex::ethernet::macOf;
using corvex::ethernet::SettingsRequest;
using corvex::ethernet::SettingsStatus;

const std::array<corvex::ErrorText, 4> kErrorTexts = {{
    {CETH_ERROR_ARGUMENT, "invalid argument"},
    {CETH_ERROR_NETWORK, "no network interface could send the request"},
    {CETH_ERROR_NO_ANSWER, "the module did not confirm the settings in time"},
    {CETH_ERROR_REFUSED, "the module refused the settings"},
}};

Ipv4 octetsOf(std::uint32_t address)
{
    Ipv4 octets;
    std::memcpy(octets.data(), &address, octets.size());
    return octets;
}

// The limit counts bytes without the terminating zero; an empty name passes, a null one does not.
bool nameFits(const char* name)
{
    return name != nullptr && std::strlen(name) <= static_cast<std::size_t>(CETH_NAME_LENGTH);
}

} // namespace

const char* ceth_strerror(int result)
{
    return corvex::errorText(kErrorTexts, result);
}

struct CCEthernet::Impl {
    corvex::EthernetService service;
    // Each chain is one array, keyed by its first record. Chains the caller has not freed are
    // released with the object, so their records must not be used after it.
    std::map<ceth_device*, std::unique_ptr<ceth_device[]>> chains;
    std::mt19937 requestIds{std::random_device{}()};

    int send(const SettingsRequest& request);
};

CCEthernet::CCEthernet(corvex::EthernetService service) : m_impl(std::make_unique<Impl>())
{
    m_impl->service = service;
}

CCEthernet::~CCEthernet() = default;

ceth_device* CCEthernet::Alloc(int count)
{
    if (count < 1)
        return nullptr;
    auto records = std::make_unique<ceth_device[]>(static_cast<std::size_t>(count));
    // Links each record to its neighbour: a count of 3 gives 0 to 1 to 2. The last one keeps the
    // null link that make_unique's value-initialisation gave it, which ends the chain.
    for (int i = 0; i + 1 < count; ++i)
        records[i].next = &records[i + 1];
    // Read before the move, which leaves records empty; the array itself stays at the same
    // address.
    ceth_device* head = records.get();
    m_impl->chains.emplace(head, std::move(records));
    return head;
}

void CCEthernet::Free(ceth_device* head)
{
    // Frees the whole chain at once. Only the pointer Alloc returned is a key, so null or a record
    // further along the chain frees nothing.
    m_impl->chains.erase(head);
}

// Fills the chain in order of arrival and returns how many distinct modules answered, where 0 is
// no failure. Records past that count keep their old contents and links, so a caller must go by
// the count and not walk to the chain's end.
int CCEthernet::find_devices(int type, int maxDevices, ceth_device* head)
{
    if (type != CETH_FIND_ALL || maxDevices < 1 || head == nullptr)
        return CETH_ERROR_ARGUMENT;
    // A module reached by two interfaces answers on each.
    auto socket = BroadcastSocket::open(2 * static_cast<std::size_t>(maxDevices));
    if (!socket)
        return CETH_ERROR_NETWORK;
    const std::uint32_t requestId = m_impl->requestIds();
    const auto request = corvex::ethernet::encodeFindRequest(requestId);
    if (!socket->sendToAll(request, corvex::ethernet::serviceDestinations(m_impl->service),
                           m_impl->service.port))
        return CETH_ERROR_NETWORK;

    // One deadline covers the whole search and no answer extends it; a full chain or maxDevices
    // modules end it sooner.
    const auto deadline = std::chrono::steady_clock::now() + m_impl->service.answerWindow;
    std::vector<Mac> seen;
    ceth_device* next = head;
    while (next != nullptr && static_cast<int>(seen.size()) < maxDevices) {
        const auto datagram = socket->receive(deadline);
        if (!datagram)
            break;
        // Decoding into a scratch record leaves the caller's chain untouched when the datagram is
        // refused or a duplicate.
        ceth_device answer{};
        if (!corvex::ethernet::decodeFindAnswer(*datagram, requestId, answer))
            continue;
        // A module on a segment that two interfaces reach answers each of them.
        const Mac mac = macOf(answer);
        if (std::find(seen.begin(), seen.end(), mac) != seen.end())
            continue;
        seen.push_back(mac);
        // The assignment below overwrites the whole record, link included, so the caller's link is
        // carried over first; without this the chain would break off here.
        answer.next = next->next;
        *next = answer;
        next = next->next;
    }
    return static_cast<int>(seen.size());
}

int CCEthernet::Impl::send(const SettingsRequest& request)
{
    // Drawn once for all attempts: exchange resends the same datagram, so a late answer to an
    // earlier attempt still matches.
    const std::uint32_t requestId = requestIds();
    const auto datagram = corvex::ethernet::encodeSettingsRequest(requestId, request);
    std::optional<SettingsStatus> status;
    const auto outcome = corvex::ethernet::exchange(service, datagram, [&](std::span<const std::uint8_t> answer) {
        status = corvex::ethernet::decodeSettingsAnswer(answer, requestId, request.mac);
        return status.has_value();
    });
    switch (outcome) {
    case corvex::ethernet::ExchangeOutcome::Answered:
        // The status holds a value here, since exchange reports Answered only after the callback
        // has seen one.
        return *status == SettingsStatus::Taken ? 0 : CETH_ERROR_REFUSED;
    case corvex::ethernet::ExchangeOutcome::NoAnswer:
        return CETH_ERROR_NO_ANSWER;
    case corvex::ethernet::ExchangeOutcome::NoNetwork:
        break;
    }
    return CETH_ERROR_NETWORK;
}

int CCEthernet::set_information(ceth_device* device, int code)
{
    if (device == nullptr || code != CETH_SET_DHCP)
        return CETH_ERROR_ARGUMENT;
    return m_impl->send({.mac = macOf(*device), .code = code, .name = {}});
}

int CCEthernet::set_information(ceth_device* device, int code, const char* name)
{
    // The name may go alone or together with DHCP; an address code is refused because this
    // overload has no addresses to send.
    if (device == nullptr || (code != CETH_SET_NAME && code != (CETH_SET_DHCP | CETH_SET_NAME)) ||
        !nameFits(name))
        return CETH_ERROR_ARGUMENT;
    return m_impl->send({.mac = macOf(*device), .code = code, .name = name});
}

int CCEthernet::set_information(ceth_device* device, int code, std::uint32_t address,
                                std::uint32_t netmask, std::uint32_t gateway)
{
    if (device == nullptr || code != CETH_SET_ADDRESS)
        return CETH_ERROR_ARGUMENT;
    return m_impl->send({.mac = macOf(*device),
                         .code = code,
                         .address = octetsOf(address),
                         .netmask = octetsOf(netmask),
                         .gateway = octetsOf(gateway),
                         .name = {}});
}

int CCEthernet::set_information(ceth_device* device, int code, std::uint32_t address,
                                std::uint32_t netmask, std::uint32_t gateway, const char* name)
{
    if (device == nullptr || code != (CETH_SET_ADDRESS | CETH_SET_NAME) || !nameFits(name))
        return CETH_ERROR_ARGUMENT;
    return m_impl->send({.mac = macOf(*device),
                         .code = code,
                         .address = octetsOf(address),
                         .netmask = octetsOf(netmask),
                         .gateway = octetsOf(gateway),
                         .name = name});
}
