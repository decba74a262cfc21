// Home Assistant's MQTT discovery: one retained config message per published point, so the
// points appear as entities of a device per module without being typed in. Inputs become
// sensors, digital points binary sensors, writable relays switches, writable analog outputs
// numbers that send to the point's set topic.
#pragma once

#include <gateway/mqtt/config.h>
#include <gateway/mqtt/outbox.h>
#include <gateway/mqtt/payloads.h>

#include <vector>

namespace gateway::mqtt {

inline constexpr std::string_view kDiscoveryPrefix = "homeassistant";

std::vector<Message> discoveryMessages(const MqttConfig& config, const Topics& topics);

} // namespace gateway::mqtt
