// The line sweep against modules moved to settings nobody wrote down, on a simulated line.
#include <corvex/baud_codes.h>
#include <corvex/line_sweep.h>
#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace corvex::testing {
namespace {

// The simulator answers from a thread of its own; on a busy test machine it may take longer to
// be scheduled than a module takes to turn round, so the sweeps that must find modules allow it.
constexpr std::chrono::milliseconds kPatient{75};

// Puts simulated modules on a line at chosen rates, parities and slave IDs, then lets sweepLine
// look for them through an open link. A Placement serves both as the module's setting and as the
// result expected from the sweep. One probe is one slave ID at one rate and parity, so the
// expected probe counts are products of the three. Tests that move the port away first also
// compare its settings before and after.
struct Placement {
    uint16_t model;
    uint8_t slaveId;
    uint32_t rate;
    PortParity parity;
};

// The sweep speaks of PortParity and the modules of parity codes; this is the bridge for place().
// Without a default case, a compiler can warn about an enumerator that has no case.
int parityCode(PortParity parity)
{
    switch (parity) {
    case PortParity::None: return kParityNone;
    case PortParity::Odd: return kParityOdd;
    case PortParity::Even: return kParityEven;
    }
    return kParityNone;
}

class LineSweep : public ::testing::Test {
protected:
    // The link opens last, as it needs the path of a running line. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override
    {
        velkorsim::Result<velkorsim::TransportId> line = m_sim.openLine();
        ASSERT_TRUE(line) << line.error();
        m_line = *line;
        ASSERT_TRUE(m_sim.start());
        std::string connection = "varnholt_rtu://" + *m_sim.linePath(m_line);
        ASSERT_EQ(m_link.Open(connection.data()), 0) << connection;
    }

    // May be called while the simulator runs. The rate must be one that baudCodeOfRate knows,
    // because its result is dereferenced unchecked. EXPECT is used since ASSERT cannot return from
    // a function with a result.
    velkorsim::ModuleId place(const Placement& placement)
    {
        velkorsim::Result<velkorsim::ModuleId> module = m_sim.addModule(
            m_line, placement.model,
            {.slaveId = placement.slaveId, .baudCode = *baudCodeOfRate(placement.rate),
             .parityCode = parityCode(placement.parity)});
        EXPECT_TRUE(module) << module.error();
        return module ? *module : velkorsim::ModuleId{};
    }

    // Every byte of the port's settings, to show the sweep left none changed.
    std::string portSettings()
    {
        // The string is built with an explicit length, so zero bytes inside the settings are
        // compared too.
        std::optional<SavedPortSettings> saved = savePortSettings(m_link.getCommHandle());
        EXPECT_TRUE(saved);
        return saved ? std::string(reinterpret_cast<const char*>(saved->bytes), sizeof saved->bytes) : std::string{};
    }

    // A rate and parity of the port's own that no sweep below tries.
    void setPortApart()
    {
        ASSERT_EQ(changePortSettings(m_link.getCommHandle(), {.rate = 57600, .parity = PortParity::Odd}), 57600u);
    }

    // Members are destroyed in reverse order, so the link goes before the simulator that owns its
    // line.
    velkorsim::Simulator m_sim;
    velkorsim::TransportId m_line;
    CCorvexW32 m_link;
};

TEST_F(LineSweep, FindsModulesAtThreeSettingsWithTheirOwnRateParityAndIdAndRestoresThePort)
{
    const Placement placements[] = {
        {420, 3, 19200, PortParity::None},
        {410, 11, 9600, PortParity::Odd},
        {470, 19, 38400, PortParity::Even},
    };
    for (const Placement& placement : placements)
        place(placement);
    // With the port at a setting outside the sweep, finding it unchanged afterwards proves a
    // restore. Had it started at a swept setting, the sweep might have ended there by chance.
    setPortApart();
    const std::string before = portSettings();

    std::vector<FoundModule> announced;
    uint32_t lastDone = 0;
    SweepProgress last;
    const SweepOutcome outcome = sweepLine(
        m_link, {.rates = {9600, 19200, 38400}, .firstSlaveId = 1, .lastSlaveId = 20, .turnaround = kPatient},
        {.found = [&](const FoundModule& module) { announced.push_back(module); },
         .progress = [&](const SweepProgress& progress) {
             // Counting inside the callback catches a skipped or repeated report, which the final
             // total alone would not show.
             EXPECT_EQ(progress.probesDone, lastDone + 1) << "progress after every probe";
             lastDone = progress.probesDone;
             last = progress;
         }});

    EXPECT_EQ(outcome.error, 0) << corvex_strerror(outcome.error);
    EXPECT_FALSE(outcome.cancelled);
    // 3 rates, 3 parities by default and 20 slave IDs make 180 probes. The sweep runs through them
    // all, even after the third module is found.
    EXPECT_EQ(outcome.probesDone, 3u * 3u * 20u);
    EXPECT_EQ(last.probesTotal, 3u * 3u * 20u);
    EXPECT_EQ(last.timeLeft.count(), 0);
    ASSERT_EQ(outcome.modules.size(), 3u);
    EXPECT_EQ(announced.size(), 3u) << "each module announced once, as it answers";
    for (const Placement& placement : placements) {
        // Looked up by slave ID, since the order in which modules are found is not part of what is
        // tested.
        const auto found = std::ranges::find(outcome.modules, placement.slaveId, &FoundModule::slaveId);
        ASSERT_NE(found, outcome.modules.end()) << "slave ID " << int{placement.slaveId};
        EXPECT_EQ(found->rate, placement.rate) << "slave ID " << int{placement.slaveId};
        EXPECT_EQ(found->parity, placement.parity) << "slave ID " << int{placement.slaveId};
        ASSERT_TRUE(found->info);
        EXPECT_EQ(found->info->model_code, placement.model);
    }
    EXPECT_EQ(portSettings(), before);
}

TEST_F(LineSweep, AModuleThatRefusesWithAnExceptionIsFoundAllTheSame)
{
    // The module answers with exception 4 instead of its information. A refusal still proves that
    // a module with this ID hears this rate and parity.
    const velkorsim::ModuleId refusing = place({420, 5, 9600, PortParity::None});
    m_sim.setFault(refusing, velkorsim::Fault::exception(4));

    const SweepOutcome outcome = sweepLine(
        m_link, {.rates = {9600}, .parities = {PortParity::None}, .firstSlaveId = 1, .lastSlaveId = 8,
                 .turnaround = kPatient});

    ASSERT_EQ(outcome.modules.size(), 1u);
    EXPECT_EQ(outcome.modules[0].slaveId, 5);
    EXPECT_EQ(outcome.modules[0].rate, 9600u);
    // Whoever uses a FoundModule must therefore test info before reading it.
    EXPECT_FALSE(outcome.modules[0].info) << "nothing was told but that it is there";
}

TEST_F(LineSweep, CancelStopsBeforeTheNextProbeAndRestoresThePort)
{
    // ID 30 lies beyond the four probes made, so the empty module list is the right result and not
    // a missed module.
    place({420, 30, 9600, PortParity::None});
    setPortApart();
    const std::string before = portSettings();
    std::stop_source stop;
    uint32_t progressCalls = 0;

    const SweepOutcome outcome = sweepLine(
        m_link, {.rates = {9600, 19200}},
        {.found = {},
         .progress = [&](const SweepProgress& progress) {
             ++progressCalls;
             // The stop is asked for from within the report of probe 4, so the token has to be
             // looked at before probe 5 goes out.
             if (progress.probesDone == 4)
                 stop.request_stop();
         }},
        stop.get_token());

    EXPECT_TRUE(outcome.cancelled);
    // Being cancelled is not an error; callers tell the two apart by separate fields.
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.probesDone, 4u);
    EXPECT_EQ(progressCalls, 4u);
    EXPECT_TRUE(outcome.modules.empty());
    EXPECT_EQ(portSettings(), before);
}

TEST_F(LineSweep, StopsAtTheFirstModuleWhenAskedTo)
{
    place({420, 4, 9600, PortParity::None});
    place({410, 6, 9600, PortParity::None});

    // IDs start at 1 by default, so the module at 4 is met on the fourth probe and the one at 6 is
    // never asked.
    const SweepOutcome outcome = sweepLine(
        m_link, {.rates = {9600}, .parities = {PortParity::None}, .stopAtFirst = true, .turnaround = kPatient});

    ASSERT_EQ(outcome.modules.size(), 1u);
    EXPECT_EQ(outcome.modules[0].slaveId, 4);
    EXPECT_EQ(outcome.probesDone, 4u);
    EXPECT_FALSE(outcome.cancelled);
}

TEST_F(LineSweep, OptionsThatCannotBeSweptSendNothing)
{
    // This module hears 9600, so a sweep that started in spite of bad options would leave requests
    // behind.
    place({420, 1, 9600, PortParity::None});
    // Each row sets only what is wrong and leaves the rest at its default: no rate, an unsupported
    // rate, no parity, the broadcast ID 0, an ID past 247, and a range that ends before it starts.
    const SweepOptions refused[] = {
        {.rates = {}},
        {.rates = {76800}},
        {.parities = {}},
        {.firstSlaveId = 0},
        {.lastSlaveId = 248},
        {.firstSlaveId = 10, .lastSlaveId = 9},
    };
    m_sim.clearRequests();
    for (const SweepOptions& options : refused)
        EXPECT_EQ(sweepLine(m_link, options).error, CORVEX_ERROR_ARGUMENT);
    EXPECT_TRUE(m_sim.requests().empty());
}

TEST_F(LineSweep, OnlyAnOpenSerialPortCanBeSwept)
{
    m_link.Close();
    EXPECT_EQ(sweepLine(m_link, {}).error, CORVEX_ERROR_UNSUPPORTED);

    // Port 0 lets the system choose a free port, which tcpPort then tells. The link is open this
    // time, so the refusal comes from its being TCP.
    velkorsim::Result<velkorsim::TransportId> endpoint = m_sim.openTcp("127.0.0.1", 0);
    ASSERT_TRUE(endpoint) << endpoint.error();
    std::string connection = "varnholt_tcp://127.0.0.1:" + std::to_string(*m_sim.tcpPort(*endpoint));
    ASSERT_EQ(m_link.Open(connection.data()), 0);
    EXPECT_EQ(sweepLine(m_link, {}).error, CORVEX_ERROR_UNSUPPORTED);
}

} // namespace
} // namespace corvex::testing
