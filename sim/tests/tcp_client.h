// A simulator serving on a TCP address of this test process, and libmodbus as its client:
// a Modbus master that shares no code with the simulator.
#pragma once

#include "raw_clients.h"

#include <velkorsim/simulator.h>

#include <gtest/gtest.h>
#include <modbus.h>

#include <cerrno>

namespace velkorsim::testing {

class TcpSimulation : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_address = ownLoopbackAddress(91);
        auto endpoint = m_sim.openTcp(m_address, 0);
        ASSERT_TRUE(endpoint) << endpoint.error();
        m_endpoint = *endpoint;
        m_port = *m_sim.tcpPort(m_endpoint);
        ASSERT_TRUE(m_sim.start());
        m_client = modbus_new_tcp(m_address.c_str(), m_port);
        ASSERT_NE(m_client, nullptr);
        modbus_set_response_timeout(m_client, 1, 0);
        ASSERT_EQ(modbus_connect(m_client), 0) << modbus_strerror(errno);
    }

    void TearDown() override
    {
        if (m_client) {
            modbus_close(m_client);
            modbus_free(m_client);
        }
    }

    ModuleId add(uint16_t model, uint8_t slaveId, ModuleOptions options = {})
    {
        options.slaveId = slaveId;
        auto module = m_sim.addModule(m_endpoint, model, options);
        EXPECT_TRUE(module) << module.error();
        return module ? *module : ModuleId{};
    }

    // libmodbus addressed at a unit, for one call.
    modbus_t* unit(uint8_t slaveId)
    {
        modbus_set_slave(m_client, slaveId);
        return m_client;
    }

    Simulator m_sim;
    TransportId m_endpoint;
    std::string m_address;
    uint16_t m_port = 0;
    modbus_t* m_client = nullptr;
};

// The exception code of a failed libmodbus call; 0 when it succeeded or failed otherwise.
inline int exceptionOf(int result)
{
    return result == -1 && errno > MODBUS_ENOBASE && errno < MODBUS_ENOBASE + 0x20 ? errno - MODBUS_ENOBASE
                                                                                  : 0;
}

} // namespace velkorsim::testing
