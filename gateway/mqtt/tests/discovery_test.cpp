// Home Assistant discovery: each point an entity of its module's device, outputs that may be
// set with their set topic, nothing at all when discovery is off.
#include <gateway/mqtt/discovery.h>

#include <gtest/gtest.h>

namespace gateway::mqtt {
namespace {

// The points cover each kind once, and the digital output twice, so that do1 (writable, a switch)
// and do2 (not writable, a binary_sensor) show what the flag changes.
TEST(Discovery, MakesAnEntityOfEachPointByKindAndWritability)
{
    MqttConfig config{.broker = {.host = "h", .port = 1883, .clientId = "gw1"}, .topicPrefix = "p", .discovery = true,
                      .modules = {{.name = "tank", .source = TcpSource{"127.0.0.1", 502}, .slaveId = 2, .model = 470,
                                   .points = {{"ad1"}, {"di1"}, {"do1", 0, true}, {"do2"}, {"da1", 0, true}, {"ma1"}}}}};
    std::vector<Message> messages = discoveryMessages(config, Topics("p"));
    // This has to stop the test on a wrong count, because the loop below indexes expected with the
    // messages' own indices.
    ASSERT_EQ(messages.size(), 6u);
    // The entries stand in the order of config's points. A fragment that runs straight into
    // "device": also shows that no command_topic stands between, as for ad1 and di1.
    const std::pair<const char*, const char*> expected[] = {
        {"homeassistant/sensor/gw1_tank_ad1/config", R"(,"state_class":"measurement","device":)"},
        {"homeassistant/binary_sensor/gw1_tank_di1/config", R"(,"payload_on":"1","payload_off":"0","device":)"},
        {"homeassistant/switch/gw1_tank_do1/config",
         R"(,"command_topic":"p/tank/do1/set","payload_on":"on","payload_off":"off","state_on":"1","state_off":"0",)"},
        {"homeassistant/binary_sensor/gw1_tank_do2/config", R"("payload_on":"1")"},
        {"homeassistant/number/gw1_tank_da1/config", R"(,"command_topic":"p/tank/da1/set","min":0,"max":10,)"},
        {"homeassistant/sensor/gw1_tank_ma1/config", R"("unit_of_measurement":"mA")"},
    };
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].topic, expected[i].first);
        EXPECT_NE(messages[i].payload.find(expected[i].second), std::string::npos) << messages[i].payload;
        EXPECT_TRUE(messages[i].retain);
    }
    // One payload is compared whole, which fixes the order of its fields too. The model number 470
    // becomes the string "470", and ad1 has no unit_of_measurement, while ma1 above has mA.
    EXPECT_EQ(messages[0].payload,
              R"({"name":"tank ad1","unique_id":"gw1_tank_ad1","state_topic":"p/tank/ad1",)"
              R"("value_template":"{{ value_json.value }}","availability_topic":"p/availability",)"
              R"("state_class":"measurement","device":{"identifiers":["gw1_tank"],"name":"tank","model":"470",)"
              R"("manufacturer":"Varnholt"}})");

    // Only the flag changes; the same points that gave six messages now give none.
    config.discovery = false;
    EXPECT_TRUE(discoveryMessages(config, Topics("p")).empty());
}

} // namespace
} // namespace gateway::mqtt
