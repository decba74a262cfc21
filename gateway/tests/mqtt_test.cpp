// corvex-gateway as a program with an [mqtt] table, in front of a simulated line, publishing to
// a mosquitto broker the test starts: values in their units, a writable relay switched from its
// set topic and a point not marked writable refused, the publisher started anew on SIGHUP,
// "offline" said when the daemon ends, --check naming the key of a mistake in the table; and
// the port through which the publisher reaches each line.
#include "publisher_wiring.h"
#include "shared_line.h"
#include "test_broker.h"

#include <gtest/gtest.h>

#include <csignal>

namespace gateway::testing {
namespace {

using namespace std::chrono_literals;
using mqtt::testing::lineWith;
using mqtt::testing::TestBroker;

class GatewayMqtt : public SharedLine {
protected:
    // The 470 and the 420 of the line "hall", read through the gateway's own port for it.
    std::string mqttText() const
    {
        return "\n[mqtt]\nhost = \"127.0.0.1\"\nport = " + std::to_string(m_broker.port()) +
               "\nclient_id = \"gateway-test\"\ntopic_prefix = \"plant\"\n"
               "[[mqtt.module]]\nname = \"tank\"\nline = \"hall\"\nslave_id = " + std::to_string(kAnalogUnit) +
               "\nmodel = 470\npoints = [\"ad1\"]\nperiod_ms = 200\n"
               "[[mqtt.module]]\nname = \"relays\"\nline = \"hall\"\nslave_id = " + std::to_string(kRelayUnit) +
               "\nmodel = 420\npoints = [\"do1\", \"do2\"]\nwritable = [\"do1\"]\nperiod_ms = 200\n";
    }

    // Exit code and everything --check said.
    velkorsim::testing::Finished check(const std::string& text) const
    {
        writeConfig(text);
        return velkorsim::testing::runProgram({"/bin/sh", "-c", "exec \"$0\" --check \"$1\" 2>&1",
                                               CORVEX_GATEWAY_PROGRAM, m_configFile},
                                              10s);
    }

    TestBroker m_broker;
};

TEST_F(GatewayMqtt, PublishesValuesAndTakesOnlyWritableCommands)
{
    ASSERT_TRUE(m_sim.setAnalogInput(m_modules[2], 1, 0x0C00));
    writeConfig(configText() + mqttText());
    auto subscriber = m_broker.subscribe("plant/relays/#");
    startGateway();

    std::vector<std::string> ad1 = m_broker.receive("plant/tank/ad1", 1, 10s);
    ASSERT_EQ(ad1.size(), 1u);
    EXPECT_EQ(ad1[0].find(R"(plant/tank/ad1 {"value":3.75,"unit":"V","raw":3072,)"), 0u) << ad1[0];
    ASSERT_NE(lineWith(*subscriber, R"(plant/relays/do1 {"value":0,)"), "");

    EXPECT_EQ(m_broker.publish("plant/relays/do1/set", "on"), 0);
    EXPECT_NE(lineWith(*subscriber, R"(plant/relays/do1/result {"command":"on","result":"done")"), "");
    EXPECT_EQ(m_sim.outputPin(m_modules[1], 1).value(), true);
    EXPECT_EQ(m_broker.publish("plant/relays/do2/set", "on"), 0);
    EXPECT_NE(lineWith(*subscriber, R"(plant/relays/do2/result {"command":"on","result":"refused",)"), "");
    EXPECT_EQ(m_sim.outputPin(m_modules[1], 2).value(), false);

    const std::string json = status("status");
    EXPECT_NE(json.find(R"("mqtt":{"connected":true,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"({"name":"tank","state":"answering",)"), std::string::npos) << json;

    // A reload ends the publisher and starts it anew with the file as it now stands.
    auto availability = m_broker.subscribe("plant/availability");
    ASSERT_NE(lineWith(*availability, "plant/availability online"), "");
    m_gateway->signal(SIGHUP);
    EXPECT_NE(lineWith(*availability, "plant/availability offline"), "");
    EXPECT_NE(lineWith(*availability, "plant/availability online"), "");

    // The daemon's end says so to the broker before its ports close.
    m_gateway->signal(SIGTERM);
    EXPECT_EQ(m_gateway->wait(10s), 0);
    m_gateway.reset();
    EXPECT_EQ(m_broker.receive("plant/availability", 1), std::vector<std::string>{"plant/availability offline"});
}

TEST_F(GatewayMqtt, CheckNamesTheKeyOfAMistakeInTheMqttTable)
{
    // Without its own port the line is reached on the shared one, which passes only its units on.
    std::string sharedOnly = configText() + mqttText();
    const std::string ownPort = "listen = \"" + m_address + ":" + std::to_string(m_linePort) + "\"\nunits";
    sharedOnly.replace(sharedOnly.find(ownPort), ownPort.size(), "units");
    const std::string absentUnit = "slave_id = " + std::to_string(kAnalogUnit);
    struct Case {
        std::string text;
        std::string key;
    } cases[] = {
        {configText() + mqttText() + "hots = \"x\"\n", "mqtt.module[2].hots"},
        {std::string(sharedOnly).replace(sharedOnly.find(absentUnit), absentUnit.size(),
                                         "slave_id = " + std::to_string(kAbsentUnit)),
         "mqtt.module[1].slave_id"},
    };
    for (const Case& test : cases) {
        auto checked = check(test.text);
        EXPECT_EQ(checked.exitCode, 1) << checked.output;
        EXPECT_NE(checked.output.find(m_configFile + ":"), std::string::npos) << checked.output;
        EXPECT_NE(checked.output.find(": " + test.key + ": "), std::string::npos) << checked.output;
    }
    EXPECT_EQ(check(sharedOnly).exitCode, 0);
}

TEST(PublisherWiring, ReachesEachLineThroughItsOwnPortElseTheSharedOneOnLoopback)
{
    auto read = parseConfig("[gateway]\nlisten = \"0.0.0.0:5020\"\n"
                            "[[line]]\nname = \"hall\"\ndevice = \"/dev/ttyUSB0\"\nlisten = \"0.0.0.0:1502\"\nunits = [1]\n"
                            "[[line]]\nname = \"yard\"\ndevice = \"/dev/ttyUSB1\"\nunits = [2]\n"
                            "[[line]]\nname = \"shed\"\ndevice = \"/dev/ttyUSB2\"\nlisten = \"127.0.0.7:1503\"\n",
                            "gateway.toml");
    ASSERT_TRUE(std::holds_alternative<Config>(read)) << std::get<std::string>(read);
    const Config& config = std::get<Config>(read);
    struct Case {
        const char* line;
        std::optional<std::pair<std::string, uint16_t>> endpoint;
    } cases[] = {
        {"hall", std::pair<std::string, uint16_t>{"127.0.0.1", 1502}},
        {"yard", std::pair<std::string, uint16_t>{"127.0.0.1", 5020}},
        {"shed", std::pair<std::string, uint16_t>{"127.0.0.7", 1503}},
        {"attic", std::nullopt},
    };
    for (const Case& test : cases) {
        std::optional<mqtt::TcpSource> endpoint = lineEndpoint(config, test.line);
        ASSERT_EQ(endpoint.has_value(), test.endpoint.has_value()) << test.line;
        if (endpoint) {
            EXPECT_EQ(endpoint->address, test.endpoint->first) << test.line;
            EXPECT_EQ(endpoint->port, test.endpoint->second) << test.line;
        }
    }
}

} // namespace
} // namespace gateway::testing
