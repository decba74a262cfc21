// The modules "ethconfig --demo" offers to recover, run on a computer of the test's own (a
// fresh network namespace): each is recovered by the way it allows, then answers the search
// with its new address, and the computer's neighbour tables end as they began.
#include "demo_modules.h"
#include "recovery_network.h"

#include "ethconfig/recovery_procedure.h"

#include <corvex/ethernet.h>

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace ethconfig;

namespace {

// Recovers both lost modules from a thread that has become a computer of its own, then searches
// for them there. The thread carries the whole scene: the namespace, the demo, the recoveries and
// the search all depend on running in it, and the test's main thread only waits and reports a
// skip.
TEST(RecoveryDemo, EachModuleIsRecoveredAndThenAnswersTheSearchWithItsNewAddress)
{
    if (const auto reason = ethconfig::testing::recoveryTestSkipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    std::string skipped;
    // unshare moves only the calling thread to a new namespace, so the work gets a thread of its
    // own and the rest of the test program keeps its network. The reason for a skip leaves through
    // `skipped`, which is read only after join and so needs no lock.
    std::thread computer([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = "a network namespace could not be made";
            return;
        }
        auto demo = RecoveryDemo::start(CETH_SERVICE_PORT);
        if (!demo) {
            skipped = demo.error();
            return;
        }
        const auto interfaces = recoveryInterfaces();
        ASSERT_EQ(interfaces.size(), 2u);
        struct Case {
            std::size_t interface;
            Mac mac;
            Ipv4 address;
        };
        const Case cases[] = {
            {0, RecoveryDemo::kModuleMacs[0], {10, 231, 77, 40}},
            {1, RecoveryDemo::kModuleMacs[1], {10, 231, 78, 40}},
        };
        for (const Case& c : cases) {
            const LocalInterface& via = interfaces[c.interface];
            const auto before = readNeighbours(via.index);
            const RecoverySettings settings{false, c.address, {255, 255, 255, 0}, {c.address[0], c.address[1], c.address[2], 1}};
            const auto outcome = recoverModule({c.mac, via, settings}, {}, [](const std::string&) {}, false);
            EXPECT_TRUE(outcome.accepted) << via.name;
            EXPECT_EQ(readNeighbours(via.index), before) << via.name;
        }
        // The broadcast's module takes its address a moment after the datagram.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CCEthernet ethernet;
        ceth_device* chain = ethernet.Alloc(20);
        const int found = ethernet.find_devices(CETH_FIND_ALL, 20, chain);
        ASSERT_EQ(found, 2);
        std::vector<std::uint8_t> lastOctets;
        // The chain was allocated with 20 records but the search filled two, so the walk stops
        // after two instead of reading unfilled ones.
        for (const ceth_device* record = chain; record != nullptr && lastOctets.size() < 2; record = record->next) {
            EXPECT_EQ(record->ip[3], 40);
            lastOctets.push_back(record->ip[2]);
        }
        // Modules may answer in either order, so the third octets are sorted before they are
        // compared with 77 and 78.
        std::sort(lastOctets.begin(), lastOctets.end());
        EXPECT_EQ(lastOctets, (std::vector<std::uint8_t>{77, 78}));
        ethernet.Free(chain);
    });
    computer.join();
    if (!skipped.empty())
        GTEST_SKIP() << skipped << " (the test needs CAP_SYS_ADMIN, CAP_NET_ADMIN and the iproute2 tools)";
}

TEST(RecoveryDemo, ItsModulesHaveMacsNoSearchedDemoModuleHas)
{
    auto searched = startDemoModules(0);
    ASSERT_TRUE(searched) << searched.error();
    for (const Mac& mac : RecoveryDemo::kModuleMacs)
        EXPECT_FALSE(searched.value()->module(mac)) << "MAC ending " << int(mac[5]) << " is taken";
}

} // namespace
