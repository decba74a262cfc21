// The neighbour table layer on an interface of a test's own namespace: flushing empties it,
// the static entry shows as permanent with the module's MAC, and restoring gives back what was
// saved, permanent entries still permanent and learned ones not made permanent.
#include "recovery_network.h"

#include <gtest/gtest.h>

using namespace ethconfig;
using namespace ethconfig::testing;

namespace {

TEST(NeighbourTable, FlushAddAndRestoreLeaveTheTableAsItWas)
{
    if (const auto reason = recoveryTestSkipReason(); !reason.empty())
        GTEST_SKIP() << reason;
    std::string why;
    auto network = RecoveryNetwork::make(true, why);
    if (!network)
        GTEST_SKIP() << why << " (the test needs CAP_SYS_ADMIN, CAP_NET_ADMIN and the iproute2 tools)";
    const int index = network->pcInterface().index;
    const auto& before = network->tableBefore();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[2].kind, NeighbourEntry::Kind::Learned);

    network->onPc([&] {
        EXPECT_FALSE(flushNeighbours(index));
        EXPECT_TRUE(std::get<std::vector<NeighbourEntry>>(readNeighbours(index)).empty());

        EXPECT_FALSE(addStaticNeighbour(index, {10, 231, 7, 2}, kLostModuleMac));
        const std::vector<NeighbourEntry> added = {
            {{10, 231, 7, 2}, {kLostModuleMac.begin(), kLostModuleMac.end()}, NeighbourEntry::Kind::Permanent}};
        EXPECT_EQ(std::get<std::vector<NeighbourEntry>>(readNeighbours(index)), added);

        EXPECT_FALSE(restoreNeighbours(index, before));
    });
    EXPECT_EQ(network->tableNow(), before);
}

} // namespace
