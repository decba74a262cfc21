// The gateway's MQTT publisher: started by the daemon with its configuration file's table,
// it polls each configured module on a thread of its own, keeps the broker connection, and
// takes commands from the set topics.
//
//   auto publisher = gateway::mqtt::startPublisher(document, "/etc/corvex-gateway.toml", {
//       .lineEndpoint = [&](std::string_view line) { return gatewayLoopbackOf(line); },
//       .log = [](std::string_view message) { journalInfo(message); }});
//   if (!publisher) { report(publisher.error()); ... }      // null when the file has no [mqtt]
#pragma once

#include <gateway/mqtt/broker_connection.h>
#include <gateway/mqtt/config.h>
#include <gateway/mqtt/module_access.h>
#include <gateway/mqtt/module_poll.h>
#include <gateway/mqtt/module_worker.h>
#include <gateway/mqtt/outbox.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace gateway::mqtt {

// The link to one module: through a corvex link to `endpoint`, unit = the module's slave ID.
using ModuleAccessMaker = std::function<std::unique_ptr<ModuleAccess>(const ModuleConfig& module, const TcpSource& endpoint)>;

struct PublisherContext {
    // The Modbus TCP port on loopback through which this gateway serves a line, empty for a
    // name that is no line of the gateway.
    std::function<std::optional<TcpSource>(std::string_view line)> lineEndpoint;
    Log log;
    ModuleAccessMaker makeAccess;
};

struct PublisherFacts {
    ConnectionFacts connection;
    size_t waiting = 0;  // messages waiting in the outbox
    std::vector<ModuleFacts> modules;
};

class Publisher {
public:
    static Outcome<std::unique_ptr<Publisher>> start(MqttConfig config, PublisherContext context);
    // Stops the polls and says "offline" on the availability topic.
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    ConnectionFacts connection() const;
    // For the gateway's status query; holds no secret.
    PublisherFacts facts() const;
    const Outbox& outbox() const { return m_outbox; }

private:
    Publisher(MqttConfig config, PublisherContext context);
    void onCommand(std::string_view topic, std::string_view payload);

    MqttConfig m_config;
    PublisherContext m_context;
    Topics m_topics;
    Outbox m_outbox;
    std::unique_ptr<BrokerConnection> m_connection;
    // Commands arrive on the connection's thread while the workers are made and ended.
    mutable std::mutex m_workersMutex;
    std::vector<std::unique_ptr<ModuleWorker>> m_workers;
};

// Reads the [mqtt] table of the gateway's configuration and starts the publisher; null when
// the file has none. `file` names the file in error messages.
Outcome<std::unique_ptr<Publisher>> startPublisher(const toml::table& document, std::string_view file,
                                                   PublisherContext context);

} // namespace gateway::mqtt
