// Misbehaving modules: every fault is a failure result, never a crash or a hang, and the
// first call after the fault is cleared succeeds.
#include "simulated_modules.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvex::testing {
namespace {

struct FaultCase {
    const char* name;
    velkorsim::Fault fault;
    std::vector<int> results;  // any of these is right
};

using Faults = SimulatedModules;

TEST_P(Faults, EveryFaultIsAFailureAndTheLinkRecovers)
{
    const FaultCase cases[] = {
        {"no reply", velkorsim::Fault::noReply(), {CORVEX_ERROR_TIMEOUT}},
        {"late reply", velkorsim::Fault::lateReply(1500), {CORVEX_ERROR_TIMEOUT}},
        {"bad checksum", velkorsim::Fault::badChecksum(), {CORVEX_ERROR_BAD_REPLY, CORVEX_ERROR_TIMEOUT}},
        {"wrong unit", velkorsim::Fault::wrongUnit(), {CORVEX_ERROR_BAD_REPLY}},
        {"too short", velkorsim::Fault::tooShort(), {CORVEX_ERROR_BAD_REPLY, CORVEX_ERROR_TIMEOUT}},
        {"exception", velkorsim::Fault::exception(4), {CORVEX_ERROR_EXCEPTION}},
        {"dropped connection", velkorsim::Fault::dropConnection(),
         {CORVEX_ERROR_LINK, CORVEX_ERROR_TIMEOUT}},
    };
    const velkorsim::ModuleId relay = module(kRelayModule);
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_sim.setFault(relay, c.fault));
        unsigned char inputs[2] = {};
        const int result = m_link.Read(kRelayModule, DISCRETE_INPUTS, 1, 16, inputs);
        EXPECT_NE(std::find(c.results.begin(), c.results.end(), result), c.results.end())
            << "result " << result << " (" << corvex_strerror(result) << ")";

        // A late answer must be out of the way before the module is healthy again.
        if (c.fault.kind == velkorsim::FaultKind::LateReply)
            std::this_thread::sleep_for(std::chrono::milliseconds(c.fault.delayMs));
        ASSERT_TRUE(m_sim.setFault(relay, velkorsim::Fault::none()));
        EXPECT_EQ(m_link.Read(kRelayModule, DISCRETE_INPUTS, 1, 16, inputs), 16);
    }
}

// Each byte comes just inside the allowed gap (500 ms used to be TCP's, 20 ms a line's), so
// only a bound on the whole call ends it; 16 registers make the longest reply a module has.
TEST_P(Faults, ATricklingReplyCannotHoldACallPastItsBound)
{
    const bool tcp = GetParam() == Transport::Tcp;
    const auto byteGap = std::chrono::milliseconds(tcp ? 400 : 19);
    ASSERT_TRUE(m_sim.setFault(module(kAnalogModule), velkorsim::Fault::trickle(static_cast<int>(byteGap.count()))));
    unsigned char registers[32] = {};
    const auto start = std::chrono::steady_clock::now();
    const int result = m_link.Read(kAnalogModule, INPUT_REGISTERS, 1, 16, registers);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(result, 0);
    // Generous: the bound is about 1 s on TCP and 0.6 s on a line at 9600 baud.
    EXPECT_LT(took, std::chrono::seconds(3));

    // The rest of the trickle must be off the line before the module is healthy again.
    if (!tcp)
        std::this_thread::sleep_for(byteGap * 40);
    ASSERT_TRUE(m_sim.setFault(module(kAnalogModule), velkorsim::Fault::none()));
    EXPECT_EQ(m_link.Read(kAnalogModule, INPUT_REGISTERS, 1, 16, registers), 16);
}

// A module that always answers 1.5 s late, read every half second as the A/D page does, with
// its reading changed before each read: a late reply fits the next request exactly, so only
// the wait for a quiet line keeps it from being taken as that request's answer.
TEST_P(Faults, ALateReplyIsNeverTakenForTheNextRequestsAnswer)
{
    const velkorsim::ModuleId analog = module(kAnalogModule);
    ASSERT_TRUE(m_sim.setFault(analog, velkorsim::Fault::lateReply(1500)));
    for (uint16_t reading = 100; reading <= 600; reading += 100) {
        SCOPED_TRACE(reading);
        ASSERT_TRUE(m_sim.setAnalogInput(analog, 1, reading));
        unsigned char raw[2] = {};
        const int result = m_link.Read(kAnalogModule, INPUT_REGISTERS, 1, 1, raw);
        EXPECT_EQ(result, CORVEX_ERROR_TIMEOUT) << "read " << (raw[0] << 8 | raw[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Once it answers in time again, the answer is its own.
    ASSERT_TRUE(m_sim.setFault(analog, velkorsim::Fault::none()));
    ASSERT_TRUE(m_sim.setAnalogInput(analog, 1, 700));
    unsigned char raw[2] = {};
    ASSERT_EQ(m_link.Read(kAnalogModule, INPUT_REGISTERS, 1, 1, raw), 1);
    EXPECT_EQ(raw[0] << 8 | raw[1], 700);
}

TEST_P(Faults, AFaultyModuleLeavesItsNeighboursAlone)
{
    ASSERT_TRUE(m_sim.setFault(module(kRelayModule), velkorsim::Fault::noReply()));
    unsigned char value[2] = {};
    EXPECT_EQ(m_link.Read(kRelayModule, COILS, 1, 8, value), CORVEX_ERROR_TIMEOUT);
    EXPECT_EQ(m_link.Read(kDigitalModule, COILS, 1, 16, value), 16);
}

TEST_P(Faults, AMissingModuleIsAFailure)
{
    module_info_s info{};
    const int result = m_link.Ioctl(99, IOCTL_GET_MODULE_INFO, &info);
    // A line has nobody to answer; a TCP endpoint answers for a unit it lacks as a gateway does.
    EXPECT_TRUE(result == CORVEX_ERROR_TIMEOUT || result == CORVEX_ERROR_EXCEPTION) << result;
}

INSTANTIATE_TEST_SUITE_P(Corvex, Faults, ::testing::Values(Transport::Tcp, Transport::Line), transportName);

} // namespace
} // namespace corvex::testing
