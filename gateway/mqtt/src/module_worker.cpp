/*
 * Gives one module a thread of its own, which runs waiting commands first and otherwise polls when
 * due. Other threads queue commands, ask for the facts or stop it; m_mutex guards the queue, the
 * stop flag and the facts. The lock is released during module traffic, so a slow module does not
 * hold up callers.
 */
#include <gateway/mqtt/module_worker.h>

namespace gateway::mqtt {

// The thread starts inside the initializer list, so m_thread must be declared after the members
// run() uses.
ModuleWorker::ModuleWorker(const ModuleConfig& config, std::unique_ptr<ModuleAccess> access, const Topics& topics,
                           Outbox& outbox, Log log, std::function<void()> flush)
    : m_access(std::move(access)), m_poll(config, topics, outbox, std::move(log)), m_topics(topics), m_outbox(outbox),
      m_flush(std::move(flush)), m_facts{.name = config.name}, m_thread([this] { run(); })
{
}

ModuleFacts ModuleWorker::facts() const
{
    std::lock_guard lock(m_mutex);
    return m_facts;
}

ModuleWorker::~ModuleWorker()
{
    stop();
    m_thread.join();
}

void ModuleWorker::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Commands still waiting are dropped: the loop looks at this flag before taking the next
        // one.
        m_stopping = true;
    }
    m_wake.notify_all();
}

void ModuleWorker::command(std::string point, std::string payload)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_commands.size() < kWaitingCommands) {
            m_commands.push_back({std::move(point), std::move(payload)});
            m_wake.notify_all();
            return;
        }
    }
    // The queue was full, so point and payload were not moved from and can still be used. m_flush
    // runs on the caller's thread here and on the worker's in run(), so it must cope with both.
    CommandResult refused{.command = shownCommand(payload), .done = false,
                          .reason = "too many commands wait for this module (" + std::to_string(kWaitingCommands) + ")",
                          .time = Clock::now()};
    m_outbox.put({m_topics.result(name(), point), resultPayload(refused), false});
    m_flush();
}

void ModuleWorker::run()
{
    using Steady = std::chrono::steady_clock;
    const auto period = m_poll.config().period;
    auto due = Steady::now();
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (!m_commands.empty()) {
            Command command = std::move(m_commands.front());
            m_commands.pop_front();
            lock.unlock();
            m_poll.command(*m_access, command.point, command.payload, Clock::now());
            m_flush();
            lock.lock();
            // The command's effect is published at once, and the period starts again from here.
            due = Steady::now();
            continue;
        }
        if (Steady::now() >= due) {
            lock.unlock();
            m_poll.poll(*m_access, Clock::now());
            m_flush();
            lock.lock();
            m_facts.state = m_poll.state();
            m_facts.polls = m_poll.polls();
            m_facts.published = m_poll.published();
            // Counted from the planned time, so polls do not drift: with a 10 s period, a poll due
            // at 0 s and done at 2 s is followed by one at 10 s, but if done at 13 s, by one at 23
            // s.
            due += period;
            // A poll that ran late (a silent module's time-out) is not made up for: the next
            // one is a period from now, so polls never pile up.
            if (due <= Steady::now())
                due = Steady::now() + period;
            continue;
        }
        m_wake.wait_until(lock, due, [this] { return m_stopping || !m_commands.empty(); });
    }
}

} // namespace gateway::mqtt
