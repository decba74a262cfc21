// Recovery of a module that has lost its address, across a real link to the simulated
// module: both methods, each failure the user is told of, and the computer's neighbour table
// as it was afterwards, whichever way the procedure ended.
#include "recovery_network.h"

#include "ethconfig/recovery_procedure.h"

#include <net/route.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace ethconfig;
using namespace ethconfig::testing;
using velkorsim::ethernet::MenuFault;
using velkorsim::ethernet::RecoveredBy;

namespace {

namespace text = recovery_text;

const RecoverySettings kStatic{false, {10, 231, 7, 77}, {255, 255, 255, 128}, {10, 231, 7, 1}};

// Each test calls build() first to choose whether the module takes connections, then runs recovery
// from the computer's side and checks three things: the outcome the user is told of, the settings
// the module stored, and the neighbour table.
class Recovery : public ::testing::Test {
protected:
    void build(bool moduleTakesConnections)
    {
        if (const auto reason = recoveryTestSkipReason(); !reason.empty())
            GTEST_SKIP() << reason;
        std::string why;
        m_network = RecoveryNetwork::make(moduleTakesConnections, why);
        if (!m_network)
            GTEST_SKIP() << why << " (the test needs CAP_SYS_ADMIN, CAP_NET_ADMIN and the iproute2 tools)";
    }

    // Recovers through the computer's real interface. The default for `cancelled` is a temporary
    // that lives until the call has returned, which is long enough because recovery finishes
    // within it.
    RecoveryOutcome recover(const RecoverySettings& settings, const std::atomic<bool>& cancelled = false)
    {
        return recoverVia(m_network->pcInterface(), settings, cancelled);
    }

    // Takes the interface separately so that a test can pass an altered copy, with a wrong index
    // or address, and make one stage of recovery fail while the link itself stays intact.
    RecoveryOutcome recoverVia(const LocalInterface& via, const RecoverySettings& settings,
                               const std::atomic<bool>& cancelled = false)
    {
        RecoveryOutcome outcome;
        // The procedure must run in the computer's namespace, since that is where the interface
        // index, the neighbour table and the source address have their meaning. `outcome` and
        // `m_steps` are filled through references from there.
        m_network->onPc([&] {
            const RecoveryRequest request{kLostModuleMac, via, settings};
            outcome = recoverModule(request, m_timeouts, [this](const std::string& step) { m_steps.push_back(step); },
                                    cancelled);
        });
        return outcome;
    }

    void expectTableAsBefore() { EXPECT_EQ(m_network->tableNow(), m_network->tableBefore()); }

    std::unique_ptr<RecoveryNetwork> m_network;
    // Short waits, so that a module that stays silent does not hold up the test.
    RecoveryTimeouts m_timeouts{std::chrono::milliseconds(1500), std::chrono::milliseconds(1500),
                                std::chrono::milliseconds(200)};
    std::vector<std::string> m_steps;
};

TEST_F(Recovery, SetupMenuTakesStaticSettings)
{
    build(true);
    const auto outcome = recover(kStatic);
    EXPECT_TRUE(outcome.accepted);
    EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
    // An accepted outcome is the computer's view only; the module stores its settings on its own
    // side, so the test waits for that before it reads them.
    ASSERT_TRUE(m_network->module().waitForRecovery(std::chrono::seconds(3)));
    const auto stored = m_network->module().settings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->by, RecoveredBy::SetupMenu);
    EXPECT_EQ(stored->ip, kStatic.address);
    EXPECT_EQ(stored->netmask, kStatic.netmask);
    EXPECT_EQ(stored->gateway, kStatic.gateway);
    EXPECT_FALSE(stored->dhcp);
    EXPECT_FALSE(m_steps.empty());
    expectTableAsBefore();
}

TEST_F(Recovery, SetupMenuTakesDhcpAndAGreetingThatNamesTheMaker)
{
    build(true);
    m_network->module().setFault(MenuFault::MakersGreeting);
    // Default settings ask for DHCP, so the module is expected to store the DHCP flag and an
    // all-zero gateway.
    const auto outcome = recover({});
    EXPECT_TRUE(outcome.accepted);
    ASSERT_TRUE(m_network->module().waitForRecovery(std::chrono::seconds(3)));
    const auto stored = m_network->module().settings();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->dhcp);
    EXPECT_EQ(stored->gateway, (Ipv4{}));
    expectTableAsBefore();
}

TEST_F(Recovery, ModuleThatDropsTheProbeIsRecoveredByBroadcast)
{
    build(false);
    const auto outcome = recover(kStatic);
    EXPECT_TRUE(outcome.accepted);
    // Success by broadcast still carries a message, unlike the setup menu, which succeeds without
    // one.
    ASSERT_EQ(outcome.messages, std::vector<std::string>{text::kBroadcastSent});
    ASSERT_TRUE(m_network->module().waitForRecovery(std::chrono::seconds(2)));
    const auto stored = m_network->module().settings();
    EXPECT_EQ(stored->by, RecoveredBy::Broadcast);
    EXPECT_EQ(stored->ip, kStatic.address);
    EXPECT_EQ(stored->netmask, kStatic.netmask);
    EXPECT_EQ(stored->gateway, kStatic.gateway);
    expectTableAsBefore();
}

TEST_F(Recovery, MenuFaultsEndWithTheirMessageAndTheTableAsBefore)
{
    build(true);
    struct Case {
        MenuFault fault;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {MenuFault::ClosesMidDialogue, {text::kConnectionReset}},
        {MenuFault::AnswersWithoutPrompt, {text::kNoResponse}},
        {MenuFault::NeverAnswers, {text::kNoResponse}},
    };
    // The cases share one network and one module, so each also shows that the failure before it
    // left nothing behind: no stored settings and no changed neighbour entry that would disturb
    // the next.
    for (const Case& c : cases) {
        m_network->module().setFault(c.fault);
        const auto outcome = recover(kStatic);
        EXPECT_FALSE(outcome.accepted) << static_cast<int>(c.fault);
        EXPECT_EQ(outcome.messages, c.messages) << static_cast<int>(c.fault);
        EXPECT_FALSE(m_network->module().settings());
        expectTableAsBefore();
    }
}

TEST_F(Recovery, AnArpEntryThatCannotBeAddedIsSaidAndTheBroadcastStillRuns)
{
    build(false);
    LocalInterface gone = m_network->pcInterface();
    // Only the index is wrong. The neighbour entry is refused, but the interface address is still
    // the computer's, so the broadcast can be sent from it and reaches the module.
    gone.index = 9999;  // an interface that no longer exists
    const auto outcome = recoverVia(gone, kStatic);
    // Not accepted although the module does take the broadcast: the failed entry counts against
    // the outcome, and both messages are expected in the order the stages ran.
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{text::kArpFailed, text::kBroadcastSent}));
    EXPECT_TRUE(m_network->module().waitForRecovery(std::chrono::seconds(2)));
    expectTableAsBefore();
}

// Makes the computer give up on `address` at once, as it does after three seconds of asking
// for it when nothing answers: connections to it fail with "no route to host".
bool giveUpOn(const Ipv4& address)
{
    rtentry route{};
    auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    destination->sin_family = AF_INET;
    // The octets are already in network order, first octet first, so they are copied as they
    // stand.
    std::memcpy(&destination->sin_addr, address.data(), 4);
    reinterpret_cast<sockaddr_in*>(&route.rt_genmask)->sin_family = AF_INET;
    reinterpret_cast<sockaddr_in*>(&route.rt_genmask)->sin_addr.s_addr = INADDR_BROADCAST;
    route.rt_flags = RTF_UP | RTF_HOST | RTF_REJECT;
    // The socket carries no traffic; it is only the handle the route ioctl needs. The route goes
    // into the table of the calling thread's namespace, so this has to run on the computer's side.
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool added = ::ioctl(socket, SIOCADDRT, &route) == 0;
    ::close(socket);
    return added;
}

TEST_F(Recovery, AModuleNothingAnswersForIsRecoveredByBroadcast)
{
    build(false);
    // No entry for the recovery address: none in the table, and the one recovery would add is
    // refused. The computer finds nobody at the address and gives up on it.
    const Ipv4 target = recoveryAddress(m_network->pcInterface().address);
    std::vector<NeighbourEntry> withoutTarget;
    m_network->onPc([&] {
        for (const NeighbourEntry& entry : m_network->tableBefore())
            if (entry.address != target)
                withoutTarget.push_back(entry);
        // restoreNeighbours returns a problem or nothing, so false here means that the reduced
        // table was set.
        ASSERT_FALSE(restoreNeighbours(m_network->pcInterface().index, withoutTarget));
        ASSERT_TRUE(giveUpOn(target)) << std::strerror(errno);
    });
    LocalInterface refusing = m_network->pcInterface();
    refusing.index = 9999;  // an interface that no longer exists

    const auto outcome = recoverVia(refusing, kStatic);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{text::kArpFailed, text::kBroadcastSent}));
    EXPECT_TRUE(m_network->module().waitForRecovery(std::chrono::seconds(2)));
    // Compared with the reduced table, not tableBefore(), because the test itself removed the
    // target's entry and recovery must not bring it back.
    EXPECT_EQ(m_network->tableNow(), withoutTarget);
}

TEST_F(Recovery, ABroadcastThatCannotBeSentFromTheInterfaceAddressIsSaid)
{
    build(false);
    LocalInterface moved = m_network->pcInterface();
    moved.address = {10, 231, 7, 99};  // no longer this computer's
    const auto outcome = recoverVia(moved, kStatic);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_EQ(outcome.messages, std::vector<std::string>{text::kNoBind});
    EXPECT_FALSE(m_network->module().settings());
    expectTableAsBefore();
}

TEST_F(Recovery, CancelStopsBeforeTheModuleIsTouched)
{
    // The module would take connections here, so its missing settings come from the cancel and not
    // from an unreachable module.
    build(true);
    // Set before recovery starts, which makes the result independent of timing.
    const std::atomic<bool> cancelled = true;
    const auto outcome = recover(kStatic, cancelled);
    EXPECT_FALSE(outcome.accepted);
    EXPECT_FALSE(m_network->module().settings());
    expectTableAsBefore();
}

} // namespace
