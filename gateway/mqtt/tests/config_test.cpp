// The [mqtt] table: a complete file is read as written, and each mistake is refused with the
// file, line and key that hold it.
#include <gateway/mqtt/config.h>

#include <gtest/gtest.h>

namespace gateway::mqtt {
namespace {

const LineExists kLines = [](std::string_view line) { return line == "rs485-a"; };

Outcome<std::optional<MqttConfig>> read(std::string_view text)
{
    return readMqttConfig(toml::parse(text), "gateway.toml", kLines);
}

constexpr std::string_view kComplete = R"(
[mqtt]
host = "broker.plant"
client_id = "gateway-hall-2"
ca_file = "/etc/ssl/plant-ca.pem"
cert_file = "/etc/gw/client.pem"
key_file = "/etc/gw/client.key"
username = "gw"
password_file = "/etc/gw/mqtt-password"
topic_prefix = "varnholt/hall-2"
discovery = true

[[mqtt.module]]
name = "pump-panel"
line = "rs485-a"
slave_id = 2
model = 420
points = ["di1", "do1", "do2"]
writable = ["do1"]
period_ms = 250

[[mqtt.module]]
name = "tank"
tcp = "127.0.0.1:1502"
slave_id = 2
model = 470
points = ["ad1", "ad2"]
dead_band = { ad1 = 0.05, ad2 = 1 }
)";

TEST(MqttConfig, ReadsACompleteSectionAsWritten)
{
    auto config = read(kComplete);
    ASSERT_TRUE(config) << config.error();
    ASSERT_TRUE(config->has_value());
    const MqttConfig& mqtt = **config;
    EXPECT_EQ(mqtt.broker.host, "broker.plant");
    EXPECT_EQ(mqtt.broker.port, 8883);  // TLS by its CA file
    EXPECT_EQ(mqtt.broker.passwordFile, "/etc/gw/mqtt-password");
    EXPECT_EQ(mqtt.topicPrefix, "varnholt/hall-2");
    EXPECT_TRUE(mqtt.discovery);
    ASSERT_EQ(mqtt.modules.size(), 2u);

    const ModuleConfig& panel = mqtt.modules[0];
    EXPECT_EQ(std::get<LineSource>(panel.source).name, "rs485-a");
    EXPECT_EQ(panel.slaveId, 2);
    EXPECT_EQ(panel.period, std::chrono::milliseconds(250));
    EXPECT_EQ(panel.publish, PublishWhen::Change);
    ASSERT_EQ(panel.points.size(), 3u);
    EXPECT_TRUE(panel.points[1].writable);
    EXPECT_FALSE(panel.points[2].writable);

    const ModuleConfig& tank = mqtt.modules[1];
    EXPECT_EQ(std::get<TcpSource>(tank.source).address, "127.0.0.1");
    EXPECT_EQ(std::get<TcpSource>(tank.source).port, 1502);
    EXPECT_EQ(tank.period, std::chrono::milliseconds(1000));
    EXPECT_DOUBLE_EQ(tank.points[0].deadBand, 0.05);
    EXPECT_DOUBLE_EQ(tank.points[1].deadBand, 1.0);
    EXPECT_EQ(tank.where, "gateway.toml:22");
}

TEST(MqttConfig, NoSectionMeansNoPublisher)
{
    auto config = read("[line.a]\npath = \"/dev/ttyUSB0\"\n");
    ASSERT_TRUE(config) << config.error();
    EXPECT_FALSE(config->has_value());
}

TEST(MqttConfig, PlainBrokerDefaultsToPort1883)
{
    auto config = read(R"([mqtt]
host = "127.0.0.1"
client_id = "gw"
topic_prefix = "v"
[[mqtt.module]]
name = "m"
tcp = "127.0.0.1"
slave_id = 1
model = 410
points = ["di1"]
)");
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ((*config)->broker.port, 1883);
    EXPECT_EQ(std::get<TcpSource>((*config)->modules[0].source).port, 502);
}

// Each case replaces one line of a small valid file.
struct Mistake {
    const char* line;      // the line of the module entry, or of [mqtt] before it
    const char* expected;  // the whole message
};

class MqttConfigMistake : public testing::TestWithParam<Mistake> {};

TEST_P(MqttConfigMistake, IsRefusedNamingFileLineAndKey)
{
    std::string text = std::string(R"([mqtt]
host = "127.0.0.1"
client_id = "gw"
topic_prefix = "v"
)") + (std::string_view(GetParam().line).starts_with("mqtt:") ? GetParam().line + 5 : "") + R"(
[[mqtt.module]]
name = "m"
tcp = "127.0.0.1:1502"
slave_id = 1
model = 420
points = ["di1", "do1"]
)" + (std::string_view(GetParam().line).starts_with("mqtt:") ? "" : GetParam().line) + "\n";
    auto config = read(text);
    ASSERT_FALSE(config) << text;
    EXPECT_EQ(config.error(), GetParam().expected) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MqttConfigMistake,
    testing::Values(
        Mistake{"slave_ide = 3", "gateway.toml:12: mqtt.module[1].slave_ide: not a known key (known: name, line, tcp, "
                                 "slave_id, model, points, writable, period_ms, publish, dead_band)"},
        Mistake{"mqtt:port = 70000", "gateway.toml:5: mqtt.port: 70000 is not a TCP port (1 to 65535)"},
        Mistake{"mqtt:cert_file = \"/c.pem\"", "gateway.toml:1: mqtt: give cert_file and key_file together (a client "
                                               "certificate and its key)"},
        Mistake{"mqtt:password_file = \"/p\"", "gateway.toml:5: mqtt.password_file: needs username"},
        Mistake{"mqtt:discovery = \"yes\"", "gateway.toml:5: mqtt.discovery: must be true or false"},
        Mistake{"writable = [\"di1\"]",
                "gateway.toml:12: mqtt.module[1].writable[1]: \"di1\" is an input; only outputs (do, da, ma) can be set"},
        Mistake{"writable = [\"do2\"]", "gateway.toml:12: mqtt.module[1].writable[1]: \"do2\" is not in points; a "
                                        "writable point is published too, so its state is seen"},
        Mistake{"line = \"rs485-b\"", "gateway.toml:6: mqtt.module[1]: give one of line (a serial line of this gateway) "
                                      "and tcp (ADDRESS:PORT)"},
        Mistake{"period_ms = 5", "gateway.toml:12: mqtt.module[1].period_ms: 5 is not a period from 10 ms to 24 hours"},
        Mistake{"publish = \"sometimes\"",
                "gateway.toml:12: mqtt.module[1].publish: \"sometimes\" is neither \"change\" nor \"period\""},
        Mistake{"dead_band = { ad1 = 0.1 }", "gateway.toml:12: mqtt.module[1].dead_band.ad1: is not in points"},
        Mistake{"dead_band = { di1 = -1 }",
                "gateway.toml:12: mqtt.module[1].dead_band.di1: must be a number of the point's units, 0 or more"}));

// Mistakes inside the lines the fixed file already holds.
TEST(MqttConfig, NamesTheKeyOfEachWrongValue)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"([mqtt]
host = "h"
client_id = "gw"
topic_prefix = "v/#"
[[mqtt.module]]
name = "m"
tcp = "127.0.0.1"
slave_id = 1
model = 420
points = ["di1"])",
         "gateway.toml:4: mqtt.topic_prefix: \"v/#\" is not a topic prefix (levels of letters, digits, - and _ "
         "between single slashes)"},
        {R"([mqtt]
host = "h"
client_id = "gw"
topic_prefix = "v"
[[mqtt.module]]
name = "m"
line = "rs485-b"
slave_id = 1
model = 420
points = ["di1"])",
         "gateway.toml:7: mqtt.module[1].line: \"rs485-b\" is not a line of this gateway"},
        {R"([mqtt]
host = "h"
client_id = "gw"
topic_prefix = "v"
[[mqtt.module]]
name = "m"
tcp = "plc.local:502"
slave_id = 248
model = 420
points = ["di1"])",
         "gateway.toml:7: mqtt.module[1].tcp: \"plc.local:502\" is not ADDRESS or ADDRESS:PORT with a dotted IPv4 "
         "address"},
        {R"([mqtt]
host = "h"
client_id = "gw"
topic_prefix = "v"
[[mqtt.module]]
name = "m"
tcp = "127.0.0.1"
slave_id = 248
model = 420
points = ["di1"])",
         "gateway.toml:8: mqtt.module[1].slave_id: 248 is not a slave ID (1 to 247)"},
        {R"([mqtt]
host = "h"
client_id = "gw"
topic_prefix = "v"
[[mqtt.module]]
name = "m"
tcp = "127.0.0.1"
slave_id = 1
model = 420
points = ["di1", "relay1"])",
         "gateway.toml:10: mqtt.module[1].points[2]: \"relay1\" is not a point (ad, di, do, da or ma and a number "
         "from 1, such as \"ad1\")"},
        {R"([mqtt]
host = "h"
client_id = "gw"
topic_prefix = "v"
[[mqtt.module]]
name = "m"
tcp = "127.0.0.1"
model = 420
points = ["di1"])",
         "gateway.toml:5: mqtt.module[1].slave_id: missing"},
        {R"([mqtt]
host = "h"
client_id = "gw"
topic_prefix = "v"
[[mqtt.module]]
name = "m"
tcp = "127.0.0.1"
slave_id = 1
model = 420
points = ["di1"]
[[mqtt.module]]
name = "m"
tcp = "127.0.0.1"
slave_id = 2
model = 420
points = ["di1"])",
         "gateway.toml:12: mqtt.module[2].name: \"m\" names another module already"},
    };
    for (const auto& [text, expected] : cases) {
        auto config = read(text);
        ASSERT_FALSE(config) << text;
        EXPECT_EQ(config.error(), expected);
    }
}

TEST(PointNames, ReadKindAndNumber)
{
    EXPECT_EQ(parsePointName("ad12")->number, 12);
    EXPECT_EQ(parsePointName("ma3")->kind, PointKind::CurrentOutput);
    for (std::string_view bad : {"ad", "ad0", "ad01", "ad-1", "AD1", "dx1", "do1 ", ""})
        EXPECT_FALSE(parsePointName(bad)) << bad;
}

} // namespace
} // namespace gateway::mqtt
