// The link's observer against simulated modules: every operation of the library shows as a
// request and its reply, named for what it does, and every way an exchange fails shows as such.
#include "simulated_modules.h"

#include <corvex/frame_meaning.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <mutex>
#include <vector>

namespace corvex::testing {
namespace {

// Collects what the link's observer reports, so that a test can make a call and then look at the
// records it caused. Tests drain the list with takeRecords(), which makes each batch start at
// index 0.
class BusObserver : public SimulatedModules {
protected:
    void SetUp() override
    {
        SimulatedModules::SetUp();
        // Installed after the base set-up, so nothing that step sends through the link ends up in
        // the records.
        m_link.setObserver([this](const BusRecord& record) {
            const std::lock_guard lock(m_mutex);
            m_records.push_back(record);
        });
    }

    std::vector<BusRecord> takeRecords()
    {
        const std::lock_guard lock(m_mutex);
        // Taking and emptying the list under one lock means a record lands either in this batch or
        // in the next, and is neither lost nor seen twice.
        return std::exchange(m_records, {});
    }

    // Guards m_records, since the observer may be called on another thread than the test's.
    std::mutex m_mutex;
    std::vector<BusRecord> m_records;
};

// One library call and the text both of its records must carry. The call returns the library's own
// result, where a negative value is a failure.
struct Operation {
    const char* meaning;
    std::function<int(CCorvexW32&)> call;
};

TEST_P(BusObserver, EveryOperationShowsAsARequestAndItsAnsweredReply)
{
    // Static so that the lambdas can use it without a capture. Its contents carry over from one
    // operation to the next, apart from the first byte, which the loop clears.
    static unsigned char buffer[64];
    // The order matters: each "set" of an A/D configuration or of input ranges sends back what the
    // "get" before it left in the buffer. The expected texts count from 1 even where the call
    // counts from 0, so programmable I/O read from 0 for 96 shows as inputs 1-96. The value 0x81
    // has its lowest and highest bits set and shows as 10000001.
    const Operation operations[] = {
        {"read discrete inputs 1-16 of slave 2", [](CCorvexW32& l) { return l.Read(kRelayModule, DISCRETE_INPUTS, 1, 16, buffer); }},
        {"read coils 5-8 of slave 2", [](CCorvexW32& l) { return l.Read(kRelayModule, COILS, 5, 4, buffer); }},
        {"write coil 6 = on of slave 2", [](CCorvexW32& l) { buffer[0] = 1; return l.Write(kRelayModule, COILS, 6, 1, buffer); }},
        {"write coils 1-8 = 10000001 of slave 2", [](CCorvexW32& l) { buffer[0] = 0x81; return l.Write(kRelayModule, COILS, 1, 8, buffer); }},
        {"read holding registers 1-2 of slave 6", [](CCorvexW32& l) { return l.Read(kOutputModule, HOLDING_REGISTERS, 1, 2, buffer); }},
        {"write holding register 1 = 0 of slave 6", [](CCorvexW32& l) { buffer[0] = buffer[1] = 0; return l.Write(kOutputModule, HOLDING_REGISTERS, 1, 1, buffer); }},
        {"write holding registers 1-2 of slave 6", [](CCorvexW32& l) { return l.Write(kOutputModule, HOLDING_REGISTERS, 1, 2, buffer); }},
        {"read input registers 1-16 of slave 4", [](CCorvexW32& l) { return l.Read(kAnalogModule, INPUT_REGISTERS, 1, 16, buffer); }},
        {"read discrete inputs 1-96 of slave 3", [](CCorvexW32& l) { return l.Read(kProgrammableModule, PROGRAMMABLE_IO, 0, 96, buffer); }},
        {"module information of slave 2", [](CCorvexW32& l) { module_info_s info; return l.Ioctl(kRelayModule, IOCTL_GET_MODULE_INFO, &info); }},
        {"programmable-I/O configuration of slave 3", [](CCorvexW32& l) { pio_config_s config; return l.Ioctl(kProgrammableModule, IOCTL_GET_PIO_CONFIG, &config); }},
        {"A/D configuration of slave 4", [](CCorvexW32& l) { return l.Ioctl(kAnalogModule, IOCTL_GET_AD_CONFIG, buffer); }},
        {"set A/D configuration of slave 4", [](CCorvexW32& l) { return l.Ioctl(kAnalogModule, IOCTL_SET_AD_CONFIG, buffer); }},
        {"D/A configuration of slave 4", [](CCorvexW32& l) { da_config_s config; return l.Ioctl(kAnalogModule, IOCTL_GET_DA_CONFIG, &config); }},
        {"set line settings 9600/none of slave 2", [](CCorvexW32& l) { comm_params_s params{4, 0}; return l.Ioctl(kRelayModule, IOCTL_SET_COMM_PARAMS, &params); }},
        {"set slave ID 2 of slave 2", [](CCorvexW32& l) { uint8_t id = kRelayModule; return l.Ioctl(kRelayModule, IOCTL_SET_SLAVE_ID, &id); }},
        {"A/D input ranges of slave 5", [](CCorvexW32& l) { l.Read(kRangedInputModule, INPUT_REGISTERS, 1, 1, buffer); return QX_GetAnalogInputRanges(l.GetCorvexVersion3Handle(), buffer); }},
        {"set A/D input ranges of slave 5", [](CCorvexW32& l) { return QX_SetAnalogInputRanges(l.GetCorvexVersion3Handle(), buffer); }},
        {"read holding register 3 of slave 3", [](CCorvexW32& l) { l.Read(kProgrammableModule, PROGRAMMABLE_IO, 0, 8, buffer); return QX_GetPIODirection(l.GetCorvexVersion3Handle(), buffer); }},
        {"write holding register 3 = 0 of slave 3", [](CCorvexW32& l) { std::array<unsigned char, 4> none{}; return QX_SetPIODirection(l.GetCorvexVersion3Handle(), none.data()); }},
        {"read discrete inputs 1-96 of slave 3", [](CCorvexW32& l) { return QX_ReadPIO(l.GetCorvexVersion3Handle(), buffer); }},
        {"set polarity active-low of slave 3", [](CCorvexW32& l) { return QX_SetPolarity(l.GetCorvexVersion3Handle(), 1); }},
        {"write holding registers 1-2 of slave 6", [](CCorvexW32& l) { l.Read(kOutputModule, HOLDING_REGISTERS, 1, 1, buffer); return QX_WriteAnalogOutputs(l.GetCorvexVersion3Handle(), 0, 2, 0, 0, buffer); }},
        {"reset slave ID to 247 of slave 7", [](CCorvexW32& l) { return l.Write(kDigitalModule, RESET_SLAVE_ID, 0, 0, nullptr); }},
    };
    for (const Operation& operation : operations) {
        SCOPED_TRACE(operation.meaning);
        buffer[0] = 0;
        ASSERT_GE(operation.call(m_link), 0);
        // Drained on every pass, so records of one operation can't be mistaken for those of the
        // next.
        const std::vector<BusRecord> records = takeRecords();
        ASSERT_GE(records.size(), 2u);
        // Some operations read from the module first, to select it for the handle call that
        // follows, and so leave earlier records. Only the last two belong to the operation under
        // test: with four records these are indexes 2 and 3.
        const BusRecord& request = records[records.size() - 2];
        const BusRecord& reply = records.back();
        EXPECT_EQ(request.direction, FrameDirection::Request);
        EXPECT_EQ(request.meaning, operation.meaning);
        EXPECT_EQ(request.outcome, FrameOutcome::Sent);
        EXPECT_EQ(reply.direction, FrameDirection::Reply);
        // The reply is named after the request it answers, so both records carry the same text.
        EXPECT_EQ(reply.meaning, operation.meaning);
        EXPECT_EQ(reply.outcome, FrameOutcome::Answer);
        EXPECT_EQ(reply.unit, request.unit);
        EXPECT_EQ(reply.function, request.function);
        // Equal times are allowed, because a fast simulated reply may fall on the same clock
        // reading.
        EXPECT_LE(request.time, reply.time);
        // The raw bytes differ by transport. A line frame ends in a checksum that can be verified,
        // while a TCP frame has none and is matched to its reply by the transaction id in its
        // first two bytes.
        if (GetParam() == Transport::Line) {
            EXPECT_TRUE(rtuCrcMatches(request.bytes));
            EXPECT_TRUE(rtuCrcMatches(reply.bytes));
        } else {
            // Asserted before the first two bytes are copied out, so a short request ends the test
            // instead of being read past its end.
            ASSERT_GE(request.bytes.size(), 8u);
            EXPECT_EQ(std::vector<uint8_t>(request.bytes.begin(), request.bytes.begin() + 2),
                      std::vector<uint8_t>(reply.bytes.begin(), reply.bytes.begin() + 2));  // transaction id
        }
    }
}

TEST_P(BusObserver, FailuresShowWhatWentWrong)
{
    // The exception code defaults to 0, so the cases that name none also check that no code is
    // reported for them.
    struct FaultCase {
        const char* name;
        velkorsim::Fault fault;
        FrameOutcome outcome;
        uint8_t exceptionCode = 0;
    };
    const bool line = GetParam() == Transport::Line;
    std::vector<FaultCase> cases = {
        {"exception", velkorsim::Fault::exception(2), FrameOutcome::Exception, 2},
        {"no reply", velkorsim::Fault::noReply(), FrameOutcome::Timeout},
        {"wrong unit", velkorsim::Fault::wrongUnit(), FrameOutcome::WrongUnit},
    };
    if (line)  // TCP carries no checksum to damage
        cases.push_back({"bad checksum", velkorsim::Fault::badChecksum(), FrameOutcome::BadCrc});
    const velkorsim::ModuleId relay = module(kRelayModule);
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_sim.setFault(relay, c.fault));
        unsigned char inputs[2] = {};
        // The call itself must fail as well; the records only explain why. Sixteen inputs need two
        // bytes, one bit each.
        EXPECT_LT(m_link.Read(kRelayModule, DISCRETE_INPUTS, 1, 16, inputs), 0);
        const std::vector<BusRecord> records = takeRecords();
        // Exactly two records, even when the module stays silent: the missing reply gets a record
        // of its own with the outcome Timeout. A repeated request would break this count.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].meaning, "read discrete inputs 1-16 of slave 2");
        EXPECT_EQ(records[1].outcome, c.outcome) << outcomeName(records[1].outcome);
        EXPECT_EQ(records[1].exceptionCode, c.exceptionCode);
        // Cleared before the next case, so that no fault outlasts the case it belongs to.
        ASSERT_TRUE(m_sim.setFault(relay, velkorsim::Fault::none()));
    }
}

TEST_P(BusObserver, ABroadcastIsOneRequestAndAnEmptyObserverTellsNothing)
{
    const unsigned char on = 1;
    // Slave 0 addresses every module at once and none of them replies, so success is 0 here,
    // unlike the item count that the read below returns.
    ASSERT_EQ(m_link.Write(0, COILS, 1, 1, &on), 0);
    std::vector<BusRecord> records = takeRecords();
    // A single record shows that the link neither waits for a reply to a broadcast nor reports a
    // time-out for it.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].meaning, "write coil 1 = on on every slave");

    // An empty function switches reporting off. The read after it must still deliver its 16
    // inputs, and since the list was drained above, a record found at the end could only come from
    // that read.
    m_link.setObserver({});
    unsigned char inputs[2] = {};
    ASSERT_EQ(m_link.Read(kRelayModule, DISCRETE_INPUTS, 1, 16, inputs), 16);
    EXPECT_TRUE(takeRecords().empty());
}

// Runs each test once per transport; GetParam() tells the test which one it has.
INSTANTIATE_TEST_SUITE_P(Corvex, BusObserver, ::testing::Values(Transport::Tcp, Transport::Line), transportName);

} // namespace
} // namespace corvex::testing
