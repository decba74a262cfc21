/*
 * Builds the simulated setup that each parameterized test runs against, over TCP or a
 * pseudo-terminal line as the parameter says. SetUp opens the transport, puts six modules on it,
 * starts the simulator and only then opens the link, so that there is something to answer it. The
 * connection string is kept so that reopen can use it again, and module turns a slave ID into the
 * simulator's own ID.
 */
#include "simulated_modules.h"

#include <unistd.h>

namespace corvex::testing {

std::string transportName(const ::testing::TestParamInfo<Transport>& info)
{
    return info.param == Transport::Tcp ? "Tcp" : "Line";
}

void SimulatedModules::SetUp()
{
    if (GetParam() == Transport::Tcp) {
        // A loopback address of this process's own, so parallel tests never share a port.
        const std::string address = "127.82." + std::to_string(getpid() / 256 % 256) + "." +
                                    std::to_string(getpid() % 256);
        // Port 0 lets the system choose a free port, which is read back for the connection string.
        velkorsim::Result<velkorsim::TransportId> endpoint = m_sim.openTcp(address, 0);
        ASSERT_TRUE(endpoint) << endpoint.error();
        m_transport = *endpoint;
        m_connection = "varnholt_tcp://" + address + ":" + std::to_string(*m_sim.tcpPort(m_transport));
    } else {
        velkorsim::Result<velkorsim::TransportId> line = m_sim.openLine();
        ASSERT_TRUE(line) << line.error();
        m_transport = *line;
        m_connection = "varnholt_rtu://" + *m_sim.linePath(m_transport);
    }
    const std::pair<uint16_t, uint8_t> modules[] = {
        {420, kRelayModule},      {462, kProgrammableModule}, {470, kAnalogModule},
        {6513, kRangedInputModule}, {6520, kOutputModule},      {410, kDigitalModule},
    };
    for (auto [model, slaveId] : modules)
        ASSERT_TRUE(m_sim.addModule(m_transport, model, {.slaveId = slaveId}));
    ASSERT_TRUE(m_sim.start());
    ASSERT_EQ(m_link.Open(m_connection.data()), 0) << m_connection;
}

void SimulatedModules::reopen()
{
    ASSERT_EQ(m_link.Open(m_connection.data()), 0) << m_connection;
}

velkorsim::ModuleId SimulatedModules::module(uint8_t slaveId) const
{
    for (const velkorsim::ModuleSummary& summary : m_sim.modules())
        if (summary.slaveId == slaveId)
            return summary.id;
    // A missing module is a test failure, but the test goes on with an empty ID.
    ADD_FAILURE() << "no module with slave ID " << int{slaveId};
    return {};
}

} // namespace corvex::testing
