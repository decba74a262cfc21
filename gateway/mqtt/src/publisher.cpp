/*
 * Starts, runs and stops the MQTT side of the gateway: startPublisher reads the configuration, and
 * Publisher::start queues the discovery messages, opens the broker connection and creates one
 * worker per module. Workers share one outbox and call flush on the connection to get it sent.
 * Commands come the other way, from the connection through onCommand to the worker of that name.
 * m_workersMutex guards the worker list, and the connection must exist before the first worker and
 * outlast the last.
 */
#include <gateway/mqtt/publisher.h>

#include <gateway/mqtt/discovery.h>

namespace gateway::mqtt {

// m_topics reads the member, because the parameter has been moved from by then; m_config must
// therefore be declared before m_topics.
Publisher::Publisher(MqttConfig config, PublisherContext context)
    : m_config(std::move(config)), m_context(std::move(context)), m_topics(m_config.topicPrefix)
{
}

Outcome<std::unique_ptr<Publisher>> Publisher::start(MqttConfig config, PublisherContext context)
{
    std::unique_ptr<Publisher> publisher(new Publisher(std::move(config), std::move(context)));
    // The callbacks keep this reference. It stays valid after the return because only the pointer
    // moves, not the object on the heap.
    Publisher& self = *publisher;
    for (Message& message : discoveryMessages(self.m_config, self.m_topics))
        self.m_outbox.put(std::move(message));
    auto connection = BrokerConnection::open(self.m_config.broker, self.m_topics, self.m_outbox, self.m_context.log,
                                             [&self](std::string_view topic, std::string_view payload) {
                                                 self.onCommand(topic, payload);
                                             });
    if (!connection)
        return Failure{connection.error()};
    self.m_connection = std::move(*connection);
    for (const ModuleConfig& module : self.m_config.modules) {
        TcpSource endpoint;
        if (const auto* line = std::get_if<LineSource>(&module.source)) {
            std::optional<TcpSource> served = self.m_context.lineEndpoint(line->name);
            // Returning here destroys the publisher, whose destructor stops the workers already
            // made for earlier modules.
            if (!served)
                return Failure{module.where + ": module " + module.name + ": the gateway serves no line \"" + line->name + "\""};
            endpoint = *served;
        } else {
            endpoint = std::get<TcpSource>(module.source);
        }
        // The connection is open by now, so a command may search m_workers while the loop still
        // adds to it.
        std::lock_guard lock(self.m_workersMutex);
        self.m_workers.push_back(std::make_unique<ModuleWorker>(module, self.m_context.makeAccess(module, endpoint),
                                                                self.m_topics, self.m_outbox, self.m_context.log,
                                                                [&self] { self.m_connection->flush(); }));
    }
    return publisher;
}

Publisher::~Publisher()
{
    // The polls stop first, so nothing is put in the outbox of a connection that is gone. All
    // are told before any is waited for: a poll through the gateway's own port is not answered
    // while the gateway's thread ends the publisher, and waits out its time-out; one at a time,
    // each module would start another such poll while the one before it was awaited.
    {
        std::lock_guard lock(m_workersMutex);
        for (auto& worker : m_workers)
            worker->stop();
        m_workers.clear();
    }
    m_connection.reset();
}

ConnectionFacts Publisher::connection() const { return m_connection->facts(); }

PublisherFacts Publisher::facts() const
{
    PublisherFacts facts{.connection = m_connection->facts(), .waiting = m_outbox.waiting(), .modules = {}};
    std::lock_guard lock(m_workersMutex);
    for (const auto& worker : m_workers)
        facts.modules.push_back(worker->facts());
    return facts;
}

void Publisher::onCommand(std::string_view topic, std::string_view payload)
{
    std::optional<CommandTarget> target = m_topics.commandTarget(topic);
    if (!target) {
        m_context.log("a message on " + std::string(topic) + ", which is no set topic, is ignored");
        return;
    }
    const std::string& module = target->module;
    const std::string& point = target->point;
    {
        std::lock_guard lock(m_workersMutex);
        // The lock is held through the call, so the destructor cannot clear the worker away in the
        // middle of a command. The point name is passed on unchecked.
        for (const auto& worker : m_workers)
            if (worker->name() == module) {
                worker->command(point, std::string(payload));
                return;
            }
    }
    std::string reason = "no module \"" + module + "\" is published here";
    m_context.log("command " + jsonString(shownCommand(payload)) + " on " + std::string(topic) + " refused: " + reason);
    // The sender gets an answer for an unknown module too: v/pump/do1/set is answered on
    // v/pump/do1/result.
    m_outbox.put({m_topics.result(module, point), resultPayload({.command = shownCommand(payload), .done = false,
                                                                  .reason = reason, .time = Clock::now()}),
                  false});
    m_connection->flush();
}

Outcome<std::unique_ptr<Publisher>> startPublisher(const toml::table& document, std::string_view file,
                                                   PublisherContext context)
{
    // The lambda borrows context, so this call has to end before context is moved into start.
    auto config = readMqttConfig(document, file, [&](std::string_view line) { return context.lineEndpoint(line).has_value(); });
    if (!config)
        return Failure{config.error()};
    // No [mqtt] section is a success that holds a null pointer, so callers must test the pointer
    // as well as the outcome.
    if (!config->has_value())
        return std::unique_ptr<Publisher>();
    return Publisher::start(std::move(**config), std::move(context));
}

} // namespace gateway::mqtt
