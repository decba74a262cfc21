// The daemon's side of the MQTT publisher: which loopback port of this gateway serves each
// line, the checks only the daemon can make (a module on the shared port must be one of its
// line's units), and the publisher's facts for the status query.
#pragma once

#include "config.h"

#include <gateway/mqtt/publisher.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace gateway {

// Where this gateway serves `line` to a client on the same machine: the line's own port, else
// the shared one; nothing for a name that is no line of the configuration.
std::optional<mqtt::TcpSource> lineEndpoint(const Config& config, std::string_view line);

// The [mqtt] table checked against the lines: "FILE:LINE: KEY: what is wrong", or nothing.
std::optional<std::string> checkPublisherConfig(const Config& config);

// The publisher for the configuration's [mqtt] table, null when it has none.
mqtt::Outcome<std::unique_ptr<mqtt::Publisher>> startPublisher(const Config& config, mqtt::Log log);

// One JSON object: the broker connection, messages waiting, and each module's state and counts.
std::string publisherStatusJson(const mqtt::PublisherFacts& facts);

} // namespace gateway
