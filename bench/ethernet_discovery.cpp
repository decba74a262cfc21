// What corvex's search adds to the network: simulated Ethernet modules on the loopback segment
// are searched by find_devices, and by a bare UDP socket that sends the same search datagram and
// stops at the answers it waits for. Both wait for the first answer, and for every module's.
// A search has to know the machine's interfaces at the moment it is made (a cable plugged in
// since the last one counts), so the bare socket lists them too, as the least a search costs.
//
//   ethernet_discovery   prints per case: "<case> corvex=<ms> socket=<ms>", milliseconds a search
#include <corvex/ethernet.h>
#include <velkorsim_ethernet/ethernet_modules.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

constexpr int kModules = 8;
constexpr int kSearches = 200;
constexpr auto kGiveUp = std::chrono::milliseconds(1000);

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One search as a bare socket does it: the 10-byte header out, answers in until `wanted` MACs
// answered. Negative when they did not.
double socketSearch(std::uint16_t port, int wanted, std::uint32_t requestId)
{
    const auto start = Clock::now();
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return -1;
    ::freeifaddrs(interfaces);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.255.255.255", &destination.sin_addr);
    const std::uint8_t id[4] = {static_cast<std::uint8_t>(requestId >> 24), static_cast<std::uint8_t>(requestId >> 16),
                                static_cast<std::uint8_t>(requestId >> 8), static_cast<std::uint8_t>(requestId)};
    const std::uint8_t search[10] = {'V', 'N', 'E', 'T', 1, 0x01, id[0], id[1], id[2], id[3]};
    double elapsed = -1;
    if (::sendto(fd, search, sizeof search, 0, reinterpret_cast<sockaddr*>(&destination), sizeof destination) ==
        static_cast<ssize_t>(sizeof search)) {
        std::set<std::array<std::uint8_t, 6>> answered;
        pollfd waiting{fd, POLLIN, 0};
        while (static_cast<int>(answered.size()) < wanted && Clock::now() - start < kGiveUp &&
               ::poll(&waiting, 1, static_cast<int>(kGiveUp.count())) == 1) {
            std::uint8_t answer[64];
            const ssize_t size = ::recv(fd, answer, sizeof answer, 0);
            if (size == 50 && answer[5] == 0x81 && std::memcmp(answer + 6, id, 4) == 0) {
                std::array<std::uint8_t, 6> mac;
                std::copy_n(answer + 11, 6, mac.begin());
                answered.insert(mac);
            }
        }
        if (static_cast<int>(answered.size()) == wanted)
            elapsed = millisecondsSince(start);
    }
    ::close(fd);
    return elapsed;
}

double corvexSearch(CCEthernet& ethernet, int wanted)
{
    const auto start = Clock::now();
    ceth_device* chain = ethernet.Alloc(kModules);
    const int found = ethernet.find_devices(CETH_FIND_ALL, wanted, chain);
    ethernet.Free(chain);
    return found == wanted ? millisecondsSince(start) : -1;
}

} // namespace

int main()
{
    auto segment = velkorsim::ethernet::EthernetModules::open("127.255.255.255", 0);
    if (!segment) {
        std::fprintf(stderr, "simulator: %s\n", segment.error().c_str());
        return 1;
    }
    auto& modules = *segment.value();
    for (std::uint8_t serial = 1; serial <= kModules; ++serial) {
        const auto added = modules.addModule({.type = 1,
                                              .mac = {0x02, 0x56, 0x48, 0x20, 0x00, serial},
                                              .ip = {192, 168, 1, serial},
                                              .netmask = {255, 255, 255, 0},
                                              .gateway = {192, 168, 1, 1},
                                              .name = "Module"});
        if (!added.ok()) {
            std::fprintf(stderr, "simulator: %s\n", added.error().c_str());
            return 1;
        }
    }

    CCEthernet ethernet({modules.port(), kGiveUp, true});
    struct Case {
        const char* name;
        int wanted;
    };
    const Case cases[] = {{"first-answer", 1}, {"every-answer", kModules}};
    std::uint32_t requestId = 0x42000000;
    for (const Case& each : cases) {
        // Alternated, so that a busy moment burdens both alike.
        double corvexTotal = 0, socketTotal = 0;
        for (int search = 0; search < kSearches; ++search) {
            const double corvex = corvexSearch(ethernet, each.wanted);
            const double socket = socketSearch(modules.port(), each.wanted, ++requestId);
            if (corvex < 0 || socket < 0) {
                std::fprintf(stderr, "%s: a search missed an answer\n", each.name);
                return 1;
            }
            corvexTotal += corvex;
            socketTotal += socket;
        }
        std::printf("%s corvex=%.4f socket=%.4f\n", each.name, corvexTotal / kSearches, socketTotal / kSearches);
    }
    return 0;
}
