// "ethconfig --demo" reaches its simulated modules and nothing else: on a computer of the
// test's own (a fresh network namespace) that is also attached to a network of its own, the
// demo's searches, settings and a typed wireless key reach the demo's modules, and not one
// packet goes out onto that network.
#include "demo_modules.h"
#include "recovery_network.h"

#include "ethconfig/recovery_procedure.h"

#include <corvex/ethernet.h>
#include <corvex/wireless.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

using namespace ethconfig;

namespace {

// Packets sent out of `interface`, as this thread's network namespace counts them; -1 when
// it has no such interface.
long packetsSent(const std::string& interface)
{
    std::ifstream table("/proc/thread-self/net/dev");
    for (std::string line; std::getline(table, line);) {
        std::replace(line.begin(), line.end(), ':', ' ');
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name != interface)
            continue;
        long value = 0;
        for (int column = 0; column < 10; ++column)  // eight received, then bytes and packets sent
            fields >> value;
        return value;
    }
    return -1;
}

// Brings the loopback interface of this thread's network namespace up, where the demo's
// modules listen.
bool bringLoopbackUp()
{
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strcpy(request.ifr_name, "lo");
    bool up = ::ioctl(socket, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(socket, SIOCSIFFLAGS, &request) == 0;
    ::close(socket);
    return up;
}

TEST(DemoNetwork, SearchesSettingsAndAWirelessKeyStayOffTheComputersNetworks)
{
    if (const auto reason = ethconfig::testing::recoveryTestSkipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    std::string skipped;
    std::thread computer([&] {
        if (::unshare(CLONE_NEWNET) != 0 || !bringLoopbackUp()) {
            skipped = "a network namespace could not be made";
            return;
        }
        // The network's interface must send nothing of its own (IPv6 would announce itself).
        for (const char* setting : {"all", "default"})
            std::ofstream(std::string("/proc/sys/net/ipv6/conf/") + setting + "/disable_ipv6") << 1;
        // The computer's own network: an interface with an address that can broadcast, with
        // nothing simulated behind it.
        auto network = velkorsim::ethernet::RecoveryLink::make(
            {.moduleMac = {0x02, 0x56, 0x48, 0x7F, 0x00, 0x01}, .pcAddress = "10.231.90.1/24", .pcInOwnNamespace = false,
             .moduleTakesConnections = false});
        if (!network) {
            skipped = network.error();
            return;
        }
        auto modules = startDemoModules(CETH_SERVICE_PORT);
        ASSERT_TRUE(modules) << modules.error();
        auto recoverable = RecoveryDemo::start(CETH_SERVICE_PORT);
        ASSERT_TRUE(recoverable) << recoverable.error();
        const std::string own = network.value()->pcInterface();
        const long sentBefore = packetsSent(own);
        ASSERT_GE(sentBefore, 0) << own;

        // A module recovered through its link answers the search from there.
        LocalInterface link;
        for (const LocalInterface& each : recoveryInterfaces())
            if (each.address == Ipv4{10, 231, 77, 1})
                link = each;
        ASSERT_FALSE(link.name.empty());
        const RecoverySettings settings{false, {10, 231, 77, 40}, {255, 255, 255, 0}, {10, 231, 77, 1}};
        ASSERT_TRUE(recoverModule({RecoveryDemo::kModuleMacs[0], link, settings}, {}, [](const std::string&) {}, false)
                        .accepted);

        // It restarts with its new address a moment after the dialogue has ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        corvex::EthernetService service = demoEthernetService(CETH_SERVICE_PORT, recoverable.value().get());
        service.answerWindow = std::chrono::milliseconds(500);
        CCEthernet ethernet(service);
        ceth_device* chain = ethernet.Alloc(20);
        EXPECT_EQ(ethernet.find_devices(CETH_FIND_ALL, 20, chain), 8);  // seven on loopback, one recovered
        EXPECT_EQ(ethernet.set_information(chain, CETH_SET_NAME, "Renamed"), 0);

        QXE_HANDLE wireless = nullptr;
        ASSERT_EQ(QXE_Initialize(&wireless, service), 0);
        QXE_SearchForModules(wireless);
        ASSERT_EQ(QXE_ModuleByMAC(wireless, "02-56-48-10-00-07"), 0);  // "Yard Radio"
        EXPECT_NE(QXE_IsReachable(wireless), 0);
        EXPECT_EQ(QXE_SetWirelessConfig(wireless, QXE_INFRASTRUCTURE, "Yard North", 0, QXE_WPA2_AES,
                                        QXE_KEY_PASSPHRASE, "typed into the demo"),
                  0);
        QXE_Cleanup(wireless);

        EXPECT_EQ(packetsSent(own), sentBefore) << "the demo sent onto the computer's own network";
    });
    computer.join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped << " (the test needs CAP_SYS_ADMIN, CAP_NET_ADMIN and the iproute2 tools)";
}

} // namespace
