// Discovery answers from the network: a search takes in whatever datagrams come back, fills
// no more records than it was given, and every name it fills is terminated. The settings
// answer decoders, wired and wireless, and the wireless read's decoder get the same datagrams.
//
// The fuzzer's bytes are the datagrams: a length byte, then that many bytes, for each in turn.
// A module on the loopback network answers the search's broadcast with them, each carrying
// the search's request id where a header has one, so that the answers get past that check.
#include "ethernet/wire_format.h"

#include <corvex/ethernet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr size_t kRequestIdOffset = 6;
constexpr size_t kRequestIdEnd = 10;
constexpr int kRecords = 3;

class ScriptedModules {
public:
    ScriptedModules()
    {
        m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t length = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        m_port = ntohs(address.sin_port);
        std::thread([this] { run(); }).detach();  // lives as long as the fuzzer
    }

    uint16_t port() const { return m_port; }

    void answerWith(std::vector<std::vector<uint8_t>> datagrams)
    {
        std::lock_guard lock(m_mutex);
        m_datagrams = std::move(datagrams);
    }

private:
    void run()
    {
        for (;;) {
            uint8_t request[512];
            sockaddr_in searcher{};
            socklen_t length = sizeof searcher;
            const ssize_t got =
                recvfrom(m_socket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&searcher), &length);
            if (got < static_cast<ssize_t>(kRequestIdEnd))
                continue;
            std::lock_guard lock(m_mutex);
            for (std::vector<uint8_t> datagram : m_datagrams) {
                if (datagram.size() >= kRequestIdEnd)
                    std::memcpy(datagram.data() + kRequestIdOffset, request + kRequestIdOffset,
                                kRequestIdEnd - kRequestIdOffset);
                sendto(m_socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&searcher),
                       length);
            }
        }
    }

    int m_socket = -1;
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_datagrams;
};

std::vector<std::vector<uint8_t>> datagramsOf(const uint8_t* data, size_t size)
{
    std::vector<std::vector<uint8_t>> datagrams;
    while (size > 0) {
        const size_t length = std::min<size_t>(data[0], size - 1);
        datagrams.emplace_back(data + 1, data + 1 + length);
        data += 1 + length;
        size -= 1 + length;
    }
    return datagrams;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScriptedModules modules;
    auto datagrams = datagramsOf(data, size);
    const corvex::ethernet::Mac mac{2, 0, 0, 0, 0, 1};
    for (const auto& datagram : datagrams) {
        corvex::ethernet::decodeSettingsAnswer(datagram, 0x01020304, mac);
        corvex::ethernet::decodeWirelessSettingsAnswer(datagram, 0x01020304, mac);
        if (const auto read = corvex::ethernet::decodeWirelessReadAnswer(datagram, 0x01020304, mac))
            if (read->link && read->link->ssid.size() > QXE_SSID_LENGTH)
                std::abort();
    }
    modules.answerWith(std::move(datagrams));

    CCEthernet ethernet({.port = modules.port(), .answerWindow = std::chrono::milliseconds(10), .loopbackOnly = true});
    ceth_device* chain = ethernet.Alloc(kRecords);
    const int found = ethernet.find_devices(CETH_FIND_ALL, kRecords, chain);
    if (found > kRecords)
        std::abort();
    int filled = 0;
    for (const ceth_device* record = chain; record != nullptr && filled < found; record = record->next, ++filled)
        if (std::memchr(record->name, '\0', sizeof record->name) == nullptr)
            std::abort();
    ethernet.Free(chain);
    return 0;
}
