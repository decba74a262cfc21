// One module's thread: it polls every period, never piling polls up behind a silent module
// (the next is due a period after the one before, or at once when that one ran late), and
// carries out commands between polls, each followed by a poll so their effect is published.
#pragma once

#include <gateway/mqtt/module_access.h>
#include <gateway/mqtt/module_poll.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace gateway::mqtt {

// How a module's publishing goes, for the gateway's status query.
struct ModuleFacts {
    std::string name;
    ModuleState state = ModuleState::NoAnswer;
    uint64_t polls = 0;
    uint64_t published = 0;  // point messages put out
};

// Commands that may wait for one module; more are refused at once.
inline constexpr size_t kWaitingCommands = 16;

class ModuleWorker {
public:
    // `flush` sends what the polls put in the outbox.
    ModuleWorker(const ModuleConfig& config, std::unique_ptr<ModuleAccess> access, const Topics& topics, Outbox& outbox,
                 Log log, std::function<void()> flush);
    // Waits for the poll under way, if any.
    ~ModuleWorker();
    ModuleWorker(const ModuleWorker&) = delete;
    ModuleWorker& operator=(const ModuleWorker&) = delete;

    const std::string& name() const { return m_poll.config().name; }
    void command(std::string point, std::string payload);
    ModuleFacts facts() const;
    // No poll or command starts after this; the destructor then waits only for the one under way.
    void stop();

private:
    struct Command {
        std::string point;
        std::string payload;
    };
    void run();

    std::unique_ptr<ModuleAccess> m_access;
    ModulePoll m_poll;
    const Topics& m_topics;
    Outbox& m_outbox;
    std::function<void()> m_flush;
    mutable std::mutex m_mutex;
    ModuleFacts m_facts;  // taken from m_poll after each poll, under m_mutex
    std::condition_variable m_wake;
    std::deque<Command> m_commands;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace gateway::mqtt
