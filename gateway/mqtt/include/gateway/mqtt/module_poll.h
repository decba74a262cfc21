// One module's publishing: each poll reads its points and puts what is to be published into
// the outbox; each command sets an output and puts its result there. No threads and no clock
// of its own, so a test or a benchmark can run a day of polls in a moment.
//
//   ModulePoll poll(moduleConfig, topics, outbox);
//   poll.poll(access, Clock::now());            // every period
//   poll.command(access, "do1", "on", Clock::now());
#pragma once

#include <gateway/mqtt/config.h>
#include <gateway/mqtt/module_access.h>
#include <gateway/mqtt/outbox.h>
#include <gateway/mqtt/payloads.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gateway::mqtt {

// Told of what a person running the gateway should know: a module stopped answering, a
// command was refused. Never given a secret.
using Log = std::function<void(std::string_view message)>;

class ModulePoll {
public:
    ModulePoll(const ModuleConfig& config, const Topics& topics, Outbox& outbox, Log log);

    void poll(ModuleAccess& access, Clock::time_point now);

    // A payload that arrived on `point`'s set topic. Refused, with a logged reason, for a point
    // that is not configured writable and for a value the point cannot take.
    void command(ModuleAccess& access, std::string_view point, std::string_view payload, Clock::time_point now);

    const ModuleConfig& config() const { return m_config; }
    ModuleState state() const { return m_status.state; }
    // Polls made and point messages put in the outbox, for the daemon's status query.
    uint64_t polls() const { return m_polls; }
    uint64_t published() const { return m_published; }

private:
    struct PointState {
        std::optional<PointReading> published;  // the last reading that went into the outbox
    };

    void setStatus(ModuleState state, std::optional<uint16_t> model, std::string message, Clock::time_point now);
    void publishUnknown(Quality quality, Clock::time_point now);
    void offer(size_t index, const PointReading& reading);
    bool isNews(size_t index, const PointReading& reading) const;
    void reportResult(std::string_view point, CommandResult result);

    ModuleConfig m_config;
    const Topics& m_topics;
    Outbox& m_outbox;
    Log m_log;
    ModuleStatus m_status;
    bool m_statusSent = false;
    bool m_modelChecked = false;
    std::vector<PointState> m_points;
    uint64_t m_polls = 0;
    uint64_t m_published = 0;
};

// The value a set payload asks for: "on"/"off"/"1"/"0"/"true"/"false" for a digital output, a
// decimal number with a point for an analog one. Empty with the reason otherwise.
Outcome<double> commandValue(values::PointKind kind, std::string_view payload);

} // namespace gateway::mqtt
