/*
 * Checks the [mqtt] table against the gateway's lines, starts the publisher with callbacks that
 * tie it to those lines, and renders its facts as JSON. startPublisher runs checkPublisherConfig
 * first, which has the table read and then compares the modules on the shared port with their
 * lines' units. The check and the endpoint lookup find lines through the same search by name, so
 * they agree on which line a name means. No state is kept here between calls.
 */
#include "publisher_wiring.h"

#include <gateway/mqtt/corvex_module_access.h>
#include <gateway/mqtt/payloads.h>

#include <algorithm>
#include <sstream>

namespace gateway {
namespace {

// The pointer points into config.lines, so it holds only while that configuration lives and its
// lines stay unchanged. The first match wins.
const LineConfig* lineNamed(const Config& config, std::string_view name)
{
    for (const LineConfig& line : config.lines)
        if (line.name == name)
            return &line;
    return nullptr;
}

// On the shared port the gateway sends a unit ID only to the line that lists it, so a module
// of another ID would never be reached through it.
std::optional<std::string> checkSharedPortUnits(const Config& config, const mqtt::MqttConfig& mqtt)
{
    for (size_t index = 0; index < mqtt.modules.size(); ++index) {
        const mqtt::ModuleConfig& module = mqtt.modules[index];
        const auto* source = std::get_if<mqtt::LineSource>(&module.source);
        // A module whose source is not a line gives null here and is passed over below.
        const LineConfig* line = source ? lineNamed(config, source->name) : nullptr;
        if (line == nullptr || line->listen ||
            std::find(line->units.begin(), line->units.end(), module.slaveId) != line->units.end())
            continue;
        // The path counts modules from 0 and the message from 1: index 0 looks up
        // mqtt.module[0].slave_id and reports mqtt.module[1].slave_id. Where that key has no node
        // in the document, the module's own position is named instead.
        const toml::node* slave = config.document.at_path("mqtt.module[" + std::to_string(index) + "].slave_id").node();
        const std::string where = slave ? config.file + ":" + std::to_string(slave->source().begin.line) : module.where;
        // Counted from 1, as the publisher's own messages count the modules.
        return where + ": mqtt.module[" + std::to_string(index + 1) + "].slave_id: " + std::to_string(module.slaveId) +
               " is not among the units of line \"" + line->name + "\" on gateway.listen";
    }
    return std::nullopt;
}

bool lineExists(const Config& config, std::string_view name)
{
    return lineNamed(config, name) != nullptr;
}

} // namespace

std::optional<mqtt::TcpSource> lineEndpoint(const Config& config, std::string_view name)
{
    const LineConfig* line = lineNamed(config, name);
    if (line == nullptr)
        return std::nullopt;
    // A line without its own port is taken to be on the shared one, so config.listen must be set
    // whenever such a line is asked for.
    const ListenAddress& served = line->listen ? *line->listen : *config.listen;
    // A listener on every address is reached on loopback.
    return mqtt::TcpSource{served.address == "0.0.0.0" ? "127.0.0.1" : served.address, served.port};
}

std::optional<std::string> checkPublisherConfig(const Config& config)
{
    auto mqtt = mqtt::readMqttConfig(config.document, config.file,
                                     [&](std::string_view name) { return lineExists(config, name); });
    // Two layers: the outer one holds a reading error, the inner one is empty when there is no
    // table to check.
    if (!mqtt)
        return mqtt.error();
    if (!mqtt->has_value())
        return std::nullopt;
    return checkSharedPortUnits(config, **mqtt);
}

mqtt::Outcome<std::unique_ptr<mqtt::Publisher>> startPublisher(const Config& config, mqtt::Log log)
{
    if (std::optional<std::string> error = checkPublisherConfig(config))
        return mqtt::Failure{*error};
    // The callback holds a copy of the configuration, so it can still look lines up after the
    // caller's object is gone or replaced by a reload.
    return mqtt::startPublisher(config.document, config.file,
                                {.lineEndpoint = [config](std::string_view name) { return lineEndpoint(config, name); },
                                 .log = std::move(log),
                                 .makeAccess = mqtt::makeCorvexModuleAccess});
}

std::string publisherStatusJson(const mqtt::PublisherFacts& facts)
{
    std::ostringstream out;
    out << "{\"connected\":" << (facts.connection.connected ? "true" : "false")
        << ",\"connects\":" << facts.connection.connects
        << ",\"problem\":" << mqtt::jsonString(facts.connection.lastProblem) << ",\"waiting\":" << facts.waiting
        << ",\"modules\":[";
    for (size_t index = 0; index < facts.modules.size(); ++index) {
        const mqtt::ModuleFacts& module = facts.modules[index];
        // The comma goes before each entry but the first, so an empty list still gives valid JSON:
        // "modules":[].
        out << (index ? "," : "") << "{\"name\":" << mqtt::jsonString(module.name)
            << ",\"state\":" << mqtt::jsonString(mqtt::stateText(module.state)) << ",\"polls\":" << module.polls
            << ",\"published\":" << module.published << "}";
    }
    out << "]}";
    return out.str();
}

} // namespace gateway
