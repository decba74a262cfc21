// The [mqtt] table: a complete file is read as written, and each mistake is refused with the
// file, line and key that hold it.
#include <gateway/mqtt/config.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace gateway::mqtt {
namespace {

// Plays the gateway's list of serial lines: rs485-a exists and any other name, such as rs485-b,
// does not.
const LineExists kLines = [](std::string_view line) { return line == "rs485-a"; };

// The file name given here is the one that the expected messages below begin with.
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
    // Only the path is compared. Nothing here creates the certificate, key or password files, so
    // reading the configuration must not depend on them.
    EXPECT_EQ(mqtt.broker.passwordFile, "/etc/gw/mqtt-password");
    EXPECT_EQ(mqtt.topicPrefix, "varnholt/hall-2");
    EXPECT_TRUE(mqtt.discovery);
    ASSERT_EQ(mqtt.modules.size(), 2u);

    const ModuleConfig& panel = mqtt.modules[0];
    EXPECT_EQ(std::get<LineSource>(panel.source).name, "rs485-a");
    EXPECT_EQ(panel.slaveId, 2);
    EXPECT_EQ(panel.period, std::chrono::milliseconds(250));
    // The module has no publish key, so this is the default.
    EXPECT_EQ(panel.publish, PublishWhen::Change);
    ASSERT_EQ(panel.points.size(), 3u);
    // The writable list names do1 but not do2, and the flag ends up on the matching point.
    EXPECT_TRUE(panel.points[1].writable);
    EXPECT_FALSE(panel.points[2].writable);

    const ModuleConfig& tank = mqtt.modules[1];
    EXPECT_EQ(std::get<TcpSource>(tank.source).address, "127.0.0.1");
    EXPECT_EQ(std::get<TcpSource>(tank.source).port, 1502);
    // The tank gives no period_ms and gets the default of one second.
    EXPECT_EQ(tank.period, std::chrono::milliseconds(1000));
    // Dead bands are matched to points by name, and the whole number given for ad2 is accepted
    // like a decimal one.
    EXPECT_DOUBLE_EQ(tank.points[0].deadBand, 0.05);
    EXPECT_DOUBLE_EQ(tank.points[1].deadBand, 1.0);
    // The position kept for later messages is that of the module's header, not of its first key.
    EXPECT_EQ(tank.where, "gateway.toml:22");
}

// The README's example for the demo is a configuration the publisher takes.
TEST(MqttConfig, TheReadmeExampleIsValid)
{
    // README_FILE is a macro set outside this code. If the file cannot be opened, the text is
    // empty and the search for the heading fails the test.
    std::ifstream readme(README_FILE);
    std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    size_t section = text.find("### The configuration");
    ASSERT_NE(section, std::string::npos);
    // Searching from the heading onwards skips any toml block that comes earlier in the README.
    size_t start = text.find("```toml\n", section);
    ASSERT_NE(start, std::string::npos);
    // Steps over the opening fence: three backticks, "toml" and the line break make 8 characters.
    start += 8;
    std::string example = text.substr(start, text.find("```", start) - start);
    // The example may name the serial line "demo" and no other.
    auto config = readMqttConfig(toml::parse(example), "README.md", [](std::string_view line) { return line == "demo"; });
    ASSERT_TRUE(config) << config.error();
    ASSERT_TRUE(config->has_value());
    EXPECT_EQ((*config)->modules.size(), 3u);
}

TEST(MqttConfig, NoSectionMeansNoPublisher)
{
    // A file with other tables but no [mqtt] gives a success holding an empty optional, which is
    // different from a refusal.
    auto config = read("[line.a]\npath = \"/dev/ttyUSB0\"\n");
    ASSERT_TRUE(config) << config.error();
    EXPECT_FALSE(config->has_value());
}

TEST(MqttConfig, PlainBrokerDefaultsToPort1883)
{
    // Without a ca_file the broker's port is 1883, while the complete file above, which has one,
    // gets 8883. The module's address also has no port and gets 502, the standard port of Modbus
    // TCP.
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

// A small valid file; each mistake changes one line of it.
constexpr std::string_view kSmall = R"([mqtt]
host = "127.0.0.1"
client_id = "gw"
topic_prefix = "v"
[[mqtt.module]]
name = "m"
tcp = "127.0.0.1:1502"
slave_id = 1
model = 420
points = ["di1", "do1"]
)";

// One case for the table below: how to spoil kSmall and the message that must follow.
struct Mistake {
    const char* key;       // the line starting with this key is replaced (or removed when `line` is empty);
                           // a key not in the file is added at the end of [mqtt] ("mqtt:" in front) or of the module
    const char* line;
    const char* expected;  // the whole message
};

// Builds the faulty file by replacing, removing or adding one line. Which of these happens depends
// on whether the key is already in kSmall and whether the line is empty.
std::string withMistake(const Mistake& mistake)
{
    std::string_view key = mistake.key;
    // The prefix only says where a new key goes. It is cut off before the search, because the text
    // itself does not contain it.
    bool inMqtt = key.starts_with("mqtt:");
    if (inMqtt)
        key.remove_prefix(5);
    std::string text(kSmall);
    // The line break in front and the " = " behind make the whole key match at the start of a
    // line, so "model" does not match inside "[[mqtt.module]]".
    std::string keyed = "\n" + std::string(key) + " = ";
    if (size_t at = text.find(keyed); at != std::string::npos) {
        // at is the line break before the key, so the line runs from at + 1 to its own line break
        // at end. That makes end - at characters, line break included.
        size_t end = text.find('\n', at + 1);
        // An empty line removes the old one completely, break included, so the lines after it move
        // up by one.
        text.replace(at + 1, end - at, *mistake.line ? std::string(mistake.line) + "\n" : "");
        return text;
    }
    size_t end = inMqtt ? text.find("[[mqtt.module]]") : text.size();
    text.insert(end, std::string(mistake.line) + "\n");
    return text;
}

// Needs no state of its own; each Mistake in the list below becomes a separate test.
class MqttConfigMistake : public testing::TestWithParam<Mistake> {};

TEST_P(MqttConfigMistake, IsRefusedNamingFileLineAndKey)
{
    std::string text = withMistake(GetParam());
    auto config = read(text);
    // The file text is printed on failure, since the parameter alone does not show the file that
    // was read.
    ASSERT_FALSE(config) << text;
    EXPECT_EQ(config.error(), GetParam().expected) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MqttConfigMistake,
    testing::Values(
        Mistake{"slave_ide", "slave_ide = 3", "gateway.toml:11: mqtt.module[1].slave_ide: not a known key (known: name, "
                                              "line, tcp, slave_id, model, points, writable, period_ms, publish, dead_band)"},
        Mistake{"mqtt:port", "port = 70000", "gateway.toml:5: mqtt.port: 70000 is not a TCP port (1 to 65535)"},
        Mistake{"mqtt:cert_file", "cert_file = \"/c.pem\"",
                "gateway.toml:1: mqtt: give cert_file and key_file together (a client certificate and its key)"},
        Mistake{"mqtt:password_file", "password_file = \"/p\"", "gateway.toml:5: mqtt.password_file: needs username"},
        Mistake{"mqtt:discovery", "discovery = \"yes\"", "gateway.toml:5: mqtt.discovery: must be true or false"},
        Mistake{"topic_prefix", "topic_prefix = \"v/#\"",
                "gateway.toml:4: mqtt.topic_prefix: \"v/#\" is not a topic prefix (levels of letters, digits, - and _ "
                "between single slashes)"},
        Mistake{"topic_prefix", "topic_prefix = \"v//w\"",
                "gateway.toml:4: mqtt.topic_prefix: \"v//w\" is not a topic prefix (levels of letters, digits, - and _ "
                "between single slashes)"},
        Mistake{"client_id", "", "gateway.toml:1: mqtt.client_id: missing"},
        Mistake{"writable", "writable = [\"di1\"]",
                "gateway.toml:11: mqtt.module[1].writable[1]: \"di1\" is an input; only outputs (do, da, ma) can be set"},
        Mistake{"writable", "writable = [\"do2\"]", "gateway.toml:11: mqtt.module[1].writable[1]: \"do2\" is not in "
                                                  "points; a writable point is published too, so its state is seen"},
        Mistake{"line", "line = \"rs485-a\"", "gateway.toml:5: mqtt.module[1]: give one of line (a serial line of this "
                                              "gateway) and tcp (ADDRESS:PORT)"},
        Mistake{"tcp", "line = \"rs485-b\"", "gateway.toml:7: mqtt.module[1].line: \"rs485-b\" is not a line of this gateway"},
        Mistake{"tcp", "tcp = \"plc.local:502\"", "gateway.toml:7: mqtt.module[1].tcp: \"plc.local:502\" is not ADDRESS "
                                                  "or ADDRESS:PORT with a dotted IPv4 address"},
        Mistake{"tcp", "tcp = \"127.0.0.1:0\"", "gateway.toml:7: mqtt.module[1].tcp: \"0\" is not a TCP port (1 to 65535)"},
        Mistake{"slave_id", "slave_id = 248", "gateway.toml:8: mqtt.module[1].slave_id: 248 is not a slave ID (1 to 247)"},
        Mistake{"slave_id", "", "gateway.toml:5: mqtt.module[1].slave_id: missing"},
        Mistake{"model", "model = \"420\"", "gateway.toml:9: mqtt.module[1].model: must be a whole number (a model code)"},
        Mistake{"points", "points = [\"di1\", \"relay1\"]",
                "gateway.toml:10: mqtt.module[1].points[2]: unknown point \"relay1\" (expected ad, di, do, da or ma and a "
                "channel from 1, such as ad1)"},
        Mistake{"points", "points = [\"di1\", \"di17\"]",
                "gateway.toml:10: mqtt.module[1].points[2]: model 420 has no di17 (di1 to di16)"},
        Mistake{"points", "points = [\"ad1\"]", "gateway.toml:10: mqtt.module[1].points[1]: model 420 has no ad1 (none of its kind)"},
        Mistake{"model", "model = 9999", "gateway.toml:9: mqtt.module[1].model: 9999 is not a model of the catalogue"},
        Mistake{"points", "points = [\"di1\", \"di1\"]", "gateway.toml:10: mqtt.module[1].points[2]: \"di1\" is given twice"},
        Mistake{"points", "points = []", "gateway.toml:10: mqtt.module[1].points: names no point to publish"},
        Mistake{"period_ms", "period_ms = 5",
                "gateway.toml:11: mqtt.module[1].period_ms: 5 is not a period from 10 ms to 24 hours"},
        Mistake{"publish", "publish = \"sometimes\"",
                "gateway.toml:11: mqtt.module[1].publish: \"sometimes\" is neither \"change\" nor \"period\""},
        Mistake{"dead_band", "dead_band = { ad1 = 0.1 }", "gateway.toml:11: mqtt.module[1].dead_band.ad1: is not in points"},
        Mistake{"dead_band", "dead_band = { di1 = -1 }",
                "gateway.toml:11: mqtt.module[1].dead_band.di1: must be a number of the point's units, 0 or more"}));

TEST(MqttConfig, PointNamesAreWrittenAsTheValueRulesWriteThem)
{
    // The 14 is the length of the points list being replaced, brackets and quotes included.
    auto config = read(std::string(kSmall).replace(kSmall.find(R"(["di1", "do1"])"), 14, R"(["DI1", "Do1"])"));
    ASSERT_TRUE(config) << config.error();
    // Names given in capitals come out in small letters.
    EXPECT_EQ((*config)->modules[0].points[0].name, "di1");
    EXPECT_EQ((*config)->modules[0].points[1].name, "do1");
}

TEST(MqttConfig, RefusesTwoModulesOfOneName)
{
    std::string text = std::string(kSmall) + std::string(kSmall.substr(kSmall.find("[[mqtt.module]]")));
    auto config = read(text);
    ASSERT_FALSE(config);
    // The later of the two modules is the one refused, at its name key, and not the first.
    EXPECT_EQ(config.error(), "gateway.toml:12: mqtt.module[2].name: \"m\" names another module already");
}

} // namespace
} // namespace gateway::mqtt
