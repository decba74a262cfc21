/*
 * Builds the retained MQTT discovery messages that announce the configured points, one per point,
 * or none when discovery is switched off. The point's kind and its writable flag choose the
 * component and the JSON keys special to it; the loop then joins these with the names, the topics
 * and the device block shared by the module's points. Everything comes from the configuration, so
 * no module needs to answer first.
 */
#include <gateway/mqtt/discovery.h>

namespace gateway::mqtt {
namespace {

struct Entity {
    std::string_view component;
    std::string extra;  // the component's own keys, each with a leading comma
};

// Analog outputs' usual spans; a value outside the module's own range is refused when set.
constexpr std::string_view kDaSpan = R"(,"min":0,"max":10,"step":0.001,"unit_of_measurement":"V","mode":"box")";
constexpr std::string_view kCurrentSpan = R"(,"min":4,"max":20,"step":0.001,"unit_of_measurement":"mA","mode":"box")";

Entity entityOf(const PointConfig& point, const std::string& setTopic)
{
    values::PointKind kind = std::get<values::Point>(values::parsePoint(point.name)).kind;
    // Used by the writable cases only; a read-only point is announced without a command topic, so
    // nothing offers to set it.
    std::string command = ",\"command_topic\":" + jsonString(setTopic);
    switch (kind) {
    case values::PointKind::AnalogInput: return {"sensor", R"(,"state_class":"measurement")"};
    case values::PointKind::DigitalInput: return {"binary_sensor", R"(,"payload_on":"1","payload_off":"0")"};
    case values::PointKind::DigitalOutput:
        // Commands go out as on and off, which commandValue() accepts, while the state is compared
        // with 1 and 0.
        if (point.writable)
            return {"switch", command + R"(,"payload_on":"on","payload_off":"off","state_on":"1","state_off":"0")"};
        return {"binary_sensor", R"(,"payload_on":"1","payload_off":"0")"};
    case values::PointKind::AnalogOutput:
        if (point.writable)
            return {"number", command + std::string(kDaSpan)};
        return {"sensor", R"(,"state_class":"measurement","unit_of_measurement":"V")"};
    case values::PointKind::CurrentOutput:
        if (point.writable)
            return {"number", command + std::string(kCurrentSpan)};
        return {"sensor", R"(,"state_class":"measurement","unit_of_measurement":"mA")"};
    }
    return {"sensor", ""};
}

} // namespace

std::vector<Message> discoveryMessages(const MqttConfig& config, const Topics& topics)
{
    std::vector<Message> messages;
    if (!config.discovery)
        return messages;
    for (const ModuleConfig& module : config.modules) {
        // The client id is part of the identifier so that two gateways with modules of the same
        // name do not merge into one device.
        std::string device = ",\"device\":{\"identifiers\":[" + jsonString(config.broker.clientId + "_" + module.name) +
                             "],\"name\":" + jsonString(module.name) + ",\"model\":" +
                             jsonString(std::to_string(module.model)) + ",\"manufacturer\":\"Varnholt\"}";
        for (const PointConfig& point : module.points) {
            Entity entity = entityOf(point, topics.set(module.name, point.name));
            // Client id gw, module m1 and point p give gw_m1_p; a writable digital output is then
            // announced under switch/gw_m1_p/config after the prefix. Renaming any of the three
            // gives a different entity.
            std::string id = config.broker.clientId + "_" + module.name + "_" + point.name;
            std::string payload = "{\"name\":" + jsonString(module.name + " " + point.name) +
                                  ",\"unique_id\":" + jsonString(id) +
                                  ",\"state_topic\":" + jsonString(topics.point(module.name, point.name)) +
                                  ",\"value_template\":\"{{ value_json.value }}\"" +
                                  ",\"availability_topic\":" + jsonString(topics.availability()) + entity.extra + device + "}";
            messages.push_back({std::string(kDiscoveryPrefix) + "/" + std::string(entity.component) + "/" + id + "/config",
                                std::move(payload), true});
        }
    }
    return messages;
}

} // namespace gateway::mqtt
