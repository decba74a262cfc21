// A simulator holding one module of each kind the library serves, reachable either over
// Modbus TCP or on a pseudo-terminal line, and a link opened to it.
#pragma once

#include <corvex/CorvexW32.h>
#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <string>

namespace corvex::testing {

enum class Transport { Tcp, Line };

std::string transportName(const ::testing::TestParamInfo<Transport>& info);

// Slave IDs of the modules.
inline constexpr uint8_t kRelayModule = 2;       // 420: inputs 1-16, relays 1-8
inline constexpr uint8_t kProgrammableModule = 3;  // 462: 12 ports
inline constexpr uint8_t kAnalogModule = 4;      // 470: 16 A/D, 2 D/A
inline constexpr uint8_t kRangedInputModule = 5;  // 6513: ranges through the QX_ functions
inline constexpr uint8_t kOutputModule = 6;      // 6520: 8 analog outputs
inline constexpr uint8_t kDigitalModule = 7;     // 410: range constraints

class SimulatedModules : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override;

    // Opens the link again, as a program would after the module moved.
    void reopen();
    velkorsim::ModuleId module(uint8_t slaveId) const;

    velkorsim::Simulator m_sim;
    velkorsim::TransportId m_transport;
    std::string m_connection;
    CCorvexW32 m_link;
};

} // namespace corvex::testing
