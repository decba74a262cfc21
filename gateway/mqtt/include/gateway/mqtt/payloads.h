// What the publisher puts on the broker: topics and JSON payloads. Numbers are written
// with a point in every locale (the daemon may run under any LANG), times in UTC.
//
//   <prefix>/<module>/<point>          {"value":2.5,"unit":"V","raw":2048,"time":"2026-12-15T09:30:01.250Z","quality":"good"}
//   <prefix>/<module>/status           {"state":"answering","model":470,"expected_model":470,"time":...}
//   <prefix>/<module>/<point>/set      a command: "on", "off", "1", "0" or a number in the point's units
//   <prefix>/<module>/<point>/result   {"command":"7.5","result":"refused","reason":"...","time":...}
//   <prefix>/availability              "online", or "offline" (the broker's last will for us)
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gateway::mqtt {

using Clock = std::chrono::system_clock;

enum class Quality {
    Good,
    NoAnswer,   // the module did not answer: the value is unknown
    Exception,  // the module answered with a Modbus exception: the value is unknown
};

// One point's reading as the value rules give it.
struct PointReading {
    Quality quality = Quality::NoAnswer;
    double value = 0.0;     // in the point's units, while Good
    std::string unit{};     // "V", "mA"; empty for a digital point
    int64_t raw = 0;        // what the module gave, while Good
    Clock::time_point time;
};

std::string_view qualityText(Quality quality);

// The shortest text that reads back as the same double, with a point whatever the locale.
std::string numberText(double value);

// "2026-12-15T09:30:01.250Z"
std::string isoTime(Clock::time_point time);

// `text` as a JSON string, quotes included.
std::string jsonString(std::string_view text);

std::string pointPayload(const PointReading& reading);

// How a module stands with the publisher.
enum class ModuleState {
    Answering,
    NoAnswer,
    WrongModel,  // it answers but reports another model than configured: nothing is read from it
};

// "answering", "no answer", "wrong model"
std::string_view stateText(ModuleState state);

struct ModuleStatus {
    ModuleState state = ModuleState::NoAnswer;
    std::optional<uint16_t> model;  // as the module reported it
    uint16_t expectedModel = 0;
    std::string message{};          // said to a person: why it stands so
    Clock::time_point time;
};

std::string statusPayload(const ModuleStatus& status);

struct CommandResult {
    std::string command{};  // the payload as received
    bool done = false;
    std::string reason{};   // why it was refused, or what was set
    Clock::time_point time;
};

std::string resultPayload(const CommandResult& result);

// A command's payload as results and logs repeat it: its first 64 bytes, "..." after a longer
// one, so that a flood of text sent to a set topic cannot flood the journal too.
std::string shownCommand(std::string_view payload);

// The module and point a command's topic names.
struct CommandTarget {
    std::string module;
    std::string point;
};

class Topics {
public:
    explicit Topics(std::string prefix) : m_prefix(std::move(prefix)) {}

    std::string point(std::string_view module, std::string_view point) const;
    std::string status(std::string_view module) const;
    std::string set(std::string_view module, std::string_view point) const;
    std::string result(std::string_view module, std::string_view point) const;
    std::string availability() const;
    // What the publisher subscribes to for commands.
    std::string allSets() const;
    // The target of a topic of the form allSets() matches; empty for any other topic.
    std::optional<CommandTarget> commandTarget(std::string_view topic) const;
    const std::string& prefix() const { return m_prefix; }

private:
    std::string m_prefix;
};

inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";

} // namespace gateway::mqtt
