// The publisher's part of the gateway's configuration file: the [mqtt] table and its
// [[mqtt.module]] entries, read from the table the daemon parsed and checked whole before
// anything connects. An error names the file, the line and the key:
//
//   /etc/corvex-gateway.toml:14: mqtt.module[2].slave_id: 300 is not a slave ID (1 to 247)
//
//   [mqtt]
//   host = "broker.plant"            # port 1883, or 8883 with TLS
//   client_id = "gateway-hall-2"
//   ca_file = "/etc/ssl/certs/plant-ca.pem"          # TLS is on when a CA file is given
//   cert_file = "/etc/corvex-gateway/client.pem"     # a client certificate, with key_file
//   key_file = "/etc/corvex-gateway/client.key"
//   username = "gateway-hall-2"
//   password_file = "/etc/corvex-gateway/mqtt-password"
//   topic_prefix = "varnholt/hall-2"
//   discovery = true                 # Home Assistant discovery messages
//
//   [[mqtt.module]]
//   name = "pump-panel"              # the topic level of this module
//   line = "rs485-a"                 # a line of this gateway, or tcp = "10.1.2.3:502"
//   slave_id = 2
//   model = 420
//   points = ["di1", "di2", "do1"]
//   writable = ["do1"]
//   period_ms = 500
//   publish = "change"               # or "period": every reading, changed or not
//   dead_band = { ad1 = 0.05 }       # in the point's units, with publish = "change"
#pragma once

#include <gateway/mqtt/outcome.h>

#include <toml++/toml.h>
#include <values/points.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gateway::mqtt {

enum class PublishWhen {
    Change,  // when a value moves by more than its dead band, its quality changes, or it is new
    Period,  // every reading
};

struct PointConfig {
    std::string name{};       // "ad1", "di3", "do2", "da1", "ma4", as values::pointName writes it
    double deadBand = 0.0;  // in the point's units
    bool writable = false;
};

// A serial line of this gateway, reached through the gateway's own Modbus TCP port for it, so
// the publisher takes its turn on the line like any other client.
struct LineSource {
    std::string name{};
};

// A Modbus TCP module or gateway elsewhere.
struct TcpSource {
    std::string address{};  // dotted IPv4
    uint16_t port = 502;
};

struct ModuleConfig {
    std::string name{};
    std::variant<LineSource, TcpSource> source;
    uint8_t slaveId = 0;
    uint16_t model = 0;
    std::vector<PointConfig> points{};
    std::chrono::milliseconds period{1000};
    PublishWhen publish = PublishWhen::Change;
    std::string where{};  // "FILE:LINE" of the entry, for messages about the module at run time
};

struct BrokerConfig {
    std::string host{};
    uint16_t port = 0;
    std::string clientId{};
    std::string caFile{};    // empty: no TLS
    std::string certFile{};  // with keyFile: a client certificate
    std::string keyFile{};
    std::string username{};
    std::string passwordFile{};  // read when connecting, never kept in the configuration
};

struct MqttConfig {
    BrokerConfig broker;
    std::string topicPrefix{};
    bool discovery = false;
    std::vector<ModuleConfig> modules{};
};

// Whether `line` names a serial line of this gateway.
using LineExists = std::function<bool(std::string_view line)>;

// The [mqtt] table of `document`, read from `file`; empty when the document has none, so the
// gateway runs without a publisher.
Outcome<std::optional<MqttConfig>> readMqttConfig(const toml::table& document, std::string_view file,
                                                  const LineExists& lineExists);

} // namespace gateway::mqtt
