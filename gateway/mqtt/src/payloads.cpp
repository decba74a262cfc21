/*
 * Turns readings, module states and command results into JSON text for MQTT, and builds and takes
 * apart the topics they travel on. The payload functions assemble each object by hand: strings go
 * through jsonString, times through isoTime and measured values through numberText. Topics holds
 * the prefix from which the topic names are derived; commandTarget does the reverse of set and
 * finds the module and point a command is meant for.
 */
#include <gateway/mqtt/payloads.h>

#include <array>
#include <charconv>
#include <cmath>
#include <ctime>

namespace gateway::mqtt {

std::string_view qualityText(Quality quality)
{
    switch (quality) {
    case Quality::Good: return "good";
    case Quality::NoAnswer: return "no answer";
    case Quality::Exception: return "exception";
    }
    // The switch has no default, so a value outside the enumerators ends here and is not reported
    // as good.
    return "no answer";
}

std::string_view stateText(ModuleState state)
{
    switch (state) {
    case ModuleState::Answering: return "answering";
    case ModuleState::NoAnswer: return "no answer";
    case ModuleState::WrongModel: return "wrong model";
    }
    return "no answer";
}

std::string numberText(double value)
{
    // JSON has no infinity or NaN; a reading is never one, so this is a fault upstream.
    if (!std::isfinite(value))
        return "null";
    // to_chars writes the shortest text that reads back as the same double, whatever the locale:
    // 0.05 gives 0.05 and 1.0 gives 1. That takes at most 24 characters, so 32 are enough.
    std::array<char, 32> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), end);
}

std::string isoTime(Clock::time_point time)
{
    // Rounding down keeps the fraction between 0 and 999 even before 1970: -0.25 s becomes second
    // -1 and 750 ms, where truncation would give a negative fraction and wrong digits.
    auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    auto fraction = std::chrono::duration_cast<std::chrono::milliseconds>(time - seconds).count();
    std::time_t whole = Clock::to_time_t(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    std::array<char, 40> text{};
    // strftime's %Y-%m-%dT%H:%M:%S has no part that depends on the locale.
    size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
    std::string result(text.data(), length);
    result += '.';
    result += static_cast<char>('0' + fraction / 100);
    result += static_cast<char>('0' + fraction / 10 % 10);
    result += static_cast<char>('0' + fraction % 10);
    return result + 'Z';
}

std::string jsonString(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\n': quoted += "\\n"; break;
        case '\t': quoted += "\\t"; break;
        default:
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there and be escaped as control characters instead of being copied.
            if (static_cast<unsigned char>(c) < 0x20) {
                constexpr char kHex[] = "0123456789abcdef";
                quoted += "\\u00";
                quoted += kHex[(c >> 4) & 0xF];
                quoted += kHex[c & 0xF];
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

std::string pointPayload(const PointReading& reading)
{
    // value and raw are null unless the quality is good, so a subscriber cannot take a leftover
    // number for a measurement; the keys stay in place.
    bool known = reading.quality == Quality::Good;
    return "{\"value\":" + (known ? numberText(reading.value) : std::string("null")) + ",\"unit\":" +
           jsonString(reading.unit) + ",\"raw\":" + (known ? std::to_string(reading.raw) : std::string("null")) +
           ",\"time\":" + jsonString(isoTime(reading.time)) + ",\"quality\":" + jsonString(qualityText(reading.quality)) +
           "}";
}

std::string statusPayload(const ModuleStatus& status)
{
    return "{\"state\":" + jsonString(stateText(status.state)) + ",\"model\":" +
           (status.model ? std::to_string(*status.model) : std::string("null")) +
           ",\"expected_model\":" + std::to_string(status.expectedModel) + ",\"message\":" + jsonString(status.message) +
           ",\"time\":" + jsonString(isoTime(status.time)) + "}";
}

std::string resultPayload(const CommandResult& result)
{
    return "{\"command\":" + jsonString(result.command) + ",\"result\":" + jsonString(result.done ? "done" : "refused") +
           ",\"reason\":" + jsonString(result.reason) + ",\"time\":" + jsonString(isoTime(result.time)) + "}";
}

std::string shownCommand(std::string_view payload)
{
    constexpr size_t kShownLength = 64;
    if (payload.size() <= kShownLength)
        return std::string(payload);
    return std::string(payload.substr(0, kShownLength)) + "...";
}

std::string Topics::point(std::string_view module, std::string_view point) const
{
    return m_prefix + "/" + std::string(module) + "/" + std::string(point);
}

std::string Topics::status(std::string_view module) const { return m_prefix + "/" + std::string(module) + "/status"; }

std::string Topics::set(std::string_view module, std::string_view point) const { return this->point(module, point) + "/set"; }

std::string Topics::result(std::string_view module, std::string_view point) const
{
    return this->point(module, point) + "/result";
}

std::string Topics::availability() const { return m_prefix + "/availability"; }

std::string Topics::allSets() const { return m_prefix + "/+/+/set"; }

// The prefix goes, then the suffix, and exactly two levels must remain: with prefix v,
// v/panel/do1/set leaves panel/do1.
std::optional<CommandTarget> Topics::commandTarget(std::string_view topic) const
{
    constexpr std::string_view kSet = "/set";
    // The size check comes before the index, and the slash check keeps prefix v from matching
    // vx/panel/do1/set.
    if (!topic.starts_with(m_prefix) || topic.size() < m_prefix.size() + 1 || topic[m_prefix.size()] != '/' ||
        !topic.ends_with(kSet))
        return std::nullopt;
    std::string_view levels = topic.substr(m_prefix.size() + 1);
    // In v/set one slash is both the separator and the start of the suffix; three characters
    // remain, fewer than the four to remove.
    if (levels.size() < kSet.size())
        return std::nullopt;
    levels.remove_suffix(kSet.size());
    size_t slash = levels.find('/');
    // Refuses a missing slash, an empty module, an empty point and a third level, as in
    // v/a/b/c/set.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == levels.size() ||
        levels.find('/', slash + 1) != std::string_view::npos)
        return std::nullopt;
    return CommandTarget{std::string(levels.substr(0, slash)), std::string(levels.substr(slash + 1))};
}

} // namespace gateway::mqtt
