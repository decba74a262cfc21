// Clients of a Modbus TCP endpoint that hold places without using them: one past the cap is
// told at once, and idle ones give their place back in time.
#include "raw_clients.h"
#include "tcp_endpoint.h"

#include <velkorsim/simulator.h>

#include <gtest/gtest.h>
#include <modbus.h>

#include <memory>

namespace velkorsim::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint8_t kUnit = 1;
const Bytes kReadModel = {0x04, 0x03, 0xE8, 0x00, 0x01};  // input register 1001
constexpr size_t kModelReplyBytes = 7 + 4;

TEST(TcpConnections, PastTheCapAreClosedAtOnceAndIdleOnesInTime)
{
    Simulator simulator;
    const std::string address = ownLoopbackAddress(97);
    auto endpoint = simulator.openTcp(address, 0);
    ASSERT_TRUE(endpoint) << endpoint.error();
    const uint16_t port = *simulator.tcpPort(*endpoint);
    ASSERT_TRUE(simulator.addModule(*endpoint, 410, {.slaveId = kUnit}));
    ASSERT_TRUE(simulator.start());

    std::vector<std::unique_ptr<RawTcp>> held;
    for (size_t i = 0; i < TcpEndpoint::kMaxConnections; ++i) {
        held.push_back(std::make_unique<RawTcp>(address, port));
        held.back()->send(mbapFrame(1, kUnit, kReadModel));
        ASSERT_EQ(held.back()->receive(kModelReplyBytes, 2s).size(), kModelReplyBytes) << "client " << i;
    }
    // One more is not left waiting unheard in the backlog: it learns at once it has no place.
    RawTcp refused(address, port);
    ASSERT_TRUE(refused.connected());
    EXPECT_TRUE(refused.closedByPeer(2s));
    held.front()->send(mbapFrame(2, kUnit, kReadModel));
    EXPECT_EQ(held.front()->receive(kModelReplyBytes, 2s).size(), kModelReplyBytes);

    // Idle for longer than the time-out, every one of them is closed, and a newcomer is served.
    ASSERT_TRUE(simulator.setIdleTimeout(*endpoint, 200ms));
    for (size_t i = 0; i < held.size(); ++i)
        EXPECT_TRUE(held[i]->closedByPeer(3s)) << "client " << i;
    modbus_t* client = modbus_new_tcp(address.c_str(), port);
    ASSERT_NE(client, nullptr);
    modbus_set_slave(client, kUnit);
    ASSERT_EQ(modbus_connect(client), 0);
    uint16_t model = 0;
    EXPECT_EQ(modbus_read_input_registers(client, 1000, 1, &model), 1) << modbus_strerror(errno);
    EXPECT_EQ(model, 410);
    modbus_close(client);
    modbus_free(client);
}

// A client waiting for a late reply is not idle: it keeps its connection past the reply.
TEST(TcpConnections, ALateReplyLongerThanTheIdleTimeIsNoIdleness)
{
    Simulator simulator;
    const std::string address = ownLoopbackAddress(97);
    auto endpoint = simulator.openTcp(address, 0);
    ASSERT_TRUE(endpoint) << endpoint.error();
    auto module = simulator.addModule(*endpoint, 410, {.slaveId = kUnit});
    ASSERT_TRUE(module);
    ASSERT_TRUE(simulator.setIdleTimeout(*endpoint, 200ms));
    ASSERT_TRUE(simulator.setFault(*module, Fault::lateReply(600).forRequests(1)));
    ASSERT_TRUE(simulator.start());

    RawTcp client(address, *simulator.tcpPort(*endpoint));
    client.send(mbapFrame(1, kUnit, kReadModel));
    ASSERT_EQ(client.receive(kModelReplyBytes, 2s).size(), kModelReplyBytes);
    client.send(mbapFrame(2, kUnit, kReadModel));
    EXPECT_EQ(client.receive(kModelReplyBytes, 2s).size(), kModelReplyBytes);
}

} // namespace
} // namespace velkorsim::testing
