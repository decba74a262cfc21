// The publisher reading simulated modules through real corvex links, end to end to a
// mosquitto broker: the 470's A/D channel 1 in volts, a 420's inputs, a relay switched from its
// set topic while a point not marked writable is refused, a module that falls silent, and one
// that is not the configured model.
#include "test_broker.h"

#include <gateway/mqtt/corvex_module_access.h>
#include <gateway/mqtt/publisher.h>
#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace gateway::mqtt {
namespace {

using testing::lineWith;
using testing::TestBroker;

class SimulatedModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto endpoint = sim.openTcp("127.0.0.1", 0);
        ASSERT_TRUE(endpoint) << endpoint.error();
        port = *sim.tcpPort(*endpoint);
        tank = *sim.addModule(*endpoint, 470, {.slaveId = 2});
        relays = *sim.addModule(*endpoint, 420, {.slaveId = 3});
        ASSERT_TRUE(sim.start());
    }

    // The 470 over TCP, the 420 as a module of the line "hall", which this gateway serves on
    // the same endpoint (as its own loopback port would).
    Outcome<std::unique_ptr<Publisher>> start(const std::string& relaysModel = "420")
    {
        std::string text = "[mqtt]\nhost = \"127.0.0.1\"\nport = " + std::to_string(broker.port()) +
                           "\nclient_id = \"gw-sim\"\ntopic_prefix = \"plant/hall\"\n"
                           "[[mqtt.module]]\nname = \"tank\"\ntcp = \"127.0.0.1:" + std::to_string(port) +
                           "\"\nslave_id = 2\nmodel = 470\npoints = [\"ad1\"]\nperiod_ms = 100\n"
                           "[[mqtt.module]]\nname = \"relays\"\nline = \"hall\"\nslave_id = 3\nmodel = " + relaysModel +
                           "\npoints = [\"di1\", \"di2\", \"do1\", \"do2\"]\nwritable = [\"do1\"]\nperiod_ms = 100\n";
        PublisherContext context{
            .lineEndpoint = [this](std::string_view line) {
                return line == "hall" ? std::optional<TcpSource>(TcpSource{"127.0.0.1", port}) : std::nullopt;
            },
            .log = [](std::string_view) {},
            .makeAccess = makeCorvexModuleAccess};
        return startPublisher(toml::parse(text), "gateway.toml", std::move(context));
    }

    velkorsim::Simulator sim;
    uint16_t port = 0;
    velkorsim::ModuleId tank;
    velkorsim::ModuleId relays;
    TestBroker broker;
};

TEST_F(SimulatedModules, PublishesTheA470sChannelInVoltsAndA420sInputs)
{
    ASSERT_TRUE(sim.setAnalogInput(tank, 1, 0x0C00));
    ASSERT_TRUE(sim.setInputPin(relays, 2, true));
    auto publisher = start();
    ASSERT_TRUE(publisher) << publisher.error();
    auto subscriber = broker.subscribe("plant/hall/#");
    std::string ad1 = lineWith(*subscriber, "plant/hall/tank/ad1 ");
    // The module's default range, 0 to 5 V over 12 bits, as the A/D Inputs tab shows it.
    EXPECT_EQ(ad1.find(R"(plant/hall/tank/ad1 {"value":3.75,"unit":"V","raw":3072,"time":")"), 0u) << ad1;
    EXPECT_NE(ad1.find(R"("quality":"good")"), std::string::npos) << ad1;
    // Retained, so a client that comes later has it too.
    std::vector<std::string> inputs = broker.receive("plant/hall/relays/di2", 1);
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].find(R"(plant/hall/relays/di2 {"value":1,"unit":"","raw":1,)"), 0u) << inputs[0];

    ASSERT_TRUE(sim.setAnalogInput(tank, 1, 0x0400));
    std::string changed = lineWith(*subscriber, R"("raw":1024,)");
    EXPECT_EQ(changed.find(R"(plant/hall/tank/ad1 {"value":1.25,"unit":"V","raw":1024,)"), 0u) << changed;
}

TEST_F(SimulatedModules, ASetTopicSwitchesAWritableRelayAndRefusesTheRest)
{
    auto publisher = start();
    ASSERT_TRUE(publisher) << publisher.error();
    auto subscriber = broker.subscribe("plant/hall/relays/#");
    ASSERT_NE(lineWith(*subscriber, R"(plant/hall/relays/do1 {"value":0,)"), "");

    EXPECT_EQ(broker.publish("plant/hall/relays/do1/set", "on"), 0);
    EXPECT_NE(lineWith(*subscriber, R"(plant/hall/relays/do1/result {"command":"on","result":"done")"), "");
    EXPECT_EQ(sim.outputPin(relays, 1).value(), true);
    EXPECT_NE(lineWith(*subscriber, R"(plant/hall/relays/do1 {"value":1,)"), "");

    EXPECT_EQ(broker.publish("plant/hall/relays/do2/set", "on"), 0);
    EXPECT_NE(lineWith(*subscriber, R"(plant/hall/relays/do2/result {"command":"on","result":"refused",)"
                                    R"x("reason":"do2 is not writable (writable here: do1)")x"),
              "");
    EXPECT_EQ(broker.publish("plant/hall/relays/di1/set", "1"), 0);
    EXPECT_NE(lineWith(*subscriber, R"(plant/hall/relays/di1/result {"command":"1","result":"refused")"), "");
    EXPECT_EQ(sim.outputPin(relays, 2).value(), false);
}

TEST_F(SimulatedModules, ASilentModuleIsNoAnswerAtOnceAndComesBack)
{
    auto publisher = start();
    ASSERT_TRUE(publisher) << publisher.error();
    auto subscriber = broker.subscribe("plant/hall/tank/#");
    ASSERT_NE(lineWith(*subscriber, R"("quality":"good")"), "");
    ASSERT_TRUE(sim.setFault(tank, velkorsim::Fault::noReply()));
    EXPECT_NE(lineWith(*subscriber, R"(plant/hall/tank/ad1 {"value":null,"unit":"V","raw":null,)"), "");
    EXPECT_NE(lineWith(*subscriber, R"(plant/hall/tank/status {"state":"no answer")"), "");
    ASSERT_TRUE(sim.setFault(tank, velkorsim::Fault::none()));
    EXPECT_NE(lineWith(*subscriber, R"(plant/hall/tank/status {"state":"answering")"), "");
}

TEST_F(SimulatedModules, AModuleOfAnotherModelIsReportedAndNotRead)
{
    auto publisher = start("410");
    ASSERT_TRUE(publisher) << publisher.error();
    EXPECT_NE(lineWith(*broker.subscribe("plant/hall/relays/status"),
                       R"({"state":"wrong model","model":420,"expected_model":410,)"),
              "");
}

} // namespace
} // namespace gateway::mqtt
