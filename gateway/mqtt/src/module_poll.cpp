/*
 * Runs one module's polls and commands and decides what is worth handing to the outbox. A poll
 * first makes sure the configured model is in place, then reads the points and passes each reading
 * through isNews(), which compares it with the one last published. Lost answers are published too,
 * as a status and as readings without a good quality, so old values do not linger. A command is
 * checked, converted and written, and gets a result whether or not it succeeds. Nothing here
 * locks, so one thread at a time must drive it.
 */
#include <gateway/mqtt/module_poll.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace gateway::mqtt {

// m_points gets one slot per configured point; the index is what ties a slot to its configuration
// and its reading.
ModulePoll::ModulePoll(const ModuleConfig& config, const Topics& topics, Outbox& outbox, Log log)
    : m_config(config), m_topics(topics), m_outbox(outbox), m_log(std::move(log)), m_points(config.points.size())
{
    m_status.expectedModel = config.model;
}

void ModulePoll::poll(ModuleAccess& access, Clock::time_point now)
{
    ++m_polls;
    // The model is read again after every silence: the module that answers again may be
    // another one put in its place.
    if (!m_modelChecked) {
        ModelAnswer answer = access.readModel();
        if (answer.quality != Quality::Good) {
            setStatus(ModuleState::NoAnswer, std::nullopt,
                      answer.quality == Quality::Exception ? "the module refuses to tell its model (Modbus exception)"
                                                           : "the module does not answer",
                      now);
            publishUnknown(answer.quality, now);
            return;
        }
        // m_modelChecked stays false here, so each later poll asks again and reading starts once
        // the configured model is found.
        if (answer.model != m_config.model) {
            setStatus(ModuleState::WrongModel, answer.model,
                      "the module reports model " + std::to_string(answer.model) + " but " + m_config.where +
                          " configures model " + std::to_string(m_config.model) + "; its points are not read",
                      now);
            publishUnknown(Quality::NoAnswer, now);
            return;
        }
        m_modelChecked = true;
    }
    std::vector<PointReading> readings = access.read(m_config.points);
    for (size_t i = 0; i < readings.size() && i < m_points.size(); ++i)
        offer(i, readings[i]);
    // One point that answers, even with an exception, is enough to count the module as answering.
    bool silent = std::all_of(readings.begin(), readings.end(),
                              [](const PointReading& reading) { return reading.quality == Quality::NoAnswer; });
    if (silent) {
        m_modelChecked = false;
        setStatus(ModuleState::NoAnswer, std::nullopt, "the module stopped answering", now);
    } else {
        setStatus(ModuleState::Answering, m_config.model, "", now);
    }
}

void ModulePoll::command(ModuleAccess& access, std::string_view point, std::string_view payload, Clock::time_point now)
{
    CommandResult result{.command = shownCommand(payload), .time = now};
    auto configured = std::find_if(m_config.points.begin(), m_config.points.end(),
                                   [&](const PointConfig& p) { return p.name == point; });
    // The order matters: parsePoint() gets only a name found in the configuration, and the module
    // is written to only after the payload has become a number.
    if (configured == m_config.points.end() || !configured->writable) {
        std::string writable;
        for (const PointConfig& p : m_config.points)
            if (p.writable)
                writable += (writable.empty() ? "" : ", ") + p.name;
        result.reason = std::string(point) + " is not writable (writable here: " +
                        (writable.empty() ? std::string("none") : writable) + ")";
    } else if (auto value = commandValue(std::get<values::Point>(values::parsePoint(point)).kind, payload); !value) {
        result.reason = value.error();
    } else if (auto written = access.write(*configured, *value); !written) {
        result.reason = written.error();
    } else {
        result.done = true;
        result.reason = *written;
    }
    if (!result.done)
        m_log("module " + m_config.name + ": command " + jsonString(result.command) + " on " + std::string(point) +
              " refused: " + result.reason);
    reportResult(point, std::move(result));
}

void ModulePoll::reportResult(std::string_view point, CommandResult result)
{
    // Not retained, so a client that subscribes later does not take an old result for its own.
    m_outbox.put({m_topics.result(m_config.name, point), resultPayload(result), false});
}

void ModulePoll::setStatus(ModuleState state, std::optional<uint16_t> model, std::string message, Clock::time_point now)
{
    // Only a change of state or model gets through, so a module silent for a hundred polls is
    // logged and reported once. The first status passes whatever m_status holds.
    if (m_statusSent && state == m_status.state && model == m_status.model)
        return;
    // A module that answers from the start is not logged, only one that comes back.
    if (state != ModuleState::Answering || m_statusSent)
        m_log("module " + m_config.name + " (" + m_config.where + "): " +
              (state == ModuleState::Answering ? std::string("answers again") : message));
    m_status.state = state;
    m_status.model = model;
    m_status.message = std::move(message);
    m_status.time = now;
    m_statusSent = true;
    m_outbox.put({m_topics.status(m_config.name), statusPayload(m_status), true});
}

void ModulePoll::publishUnknown(Quality quality, Clock::time_point now)
{
    // These go through offer() like real readings, so unless publishing is periodic a lasting
    // silence is sent once per point, not at every poll.
    for (size_t i = 0; i < m_points.size(); ++i)
        offer(i, PointReading{.quality = quality, .time = now});
}

bool ModulePoll::isNews(size_t index, const PointReading& reading) const
{
    const std::optional<PointReading>& last = m_points[index].published;
    if (m_config.publish == PublishWhen::Period || !last || last->quality != reading.quality)
        return true;
    // The distance is taken from the last published value, not the last one read, so slow drift
    // still gets out: with a dead band of 0.5 and 20.0 published, 20.3 and 20.5 are held back and
    // 20.6 is sent.
    return reading.quality == Quality::Good &&
           std::abs(reading.value - last->value) > m_config.points[index].deadBand;
}

void ModulePoll::offer(size_t index, const PointReading& reading)
{
    if (!isNews(index, reading))
        return;
    PointReading shown = reading;
    // A point without an answer keeps its unit, so a dashboard still knows what it shows.
    if (shown.unit.empty() && m_points[index].published)
        shown.unit = m_points[index].published->unit;
    m_points[index].published = shown;
    ++m_published;
    m_outbox.put({m_topics.point(m_config.name, m_config.points[index].name), pointPayload(shown), true});
}

Outcome<double> commandValue(values::PointKind kind, std::string_view payload)
{
    std::string_view text = payload;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    if (kind == values::PointKind::DigitalOutput) {
        for (std::string_view on : {"on", "ON", "On", "1", "true"})
            if (text == on)
                return 1.0;
        for (std::string_view off : {"off", "OFF", "Off", "0", "false"})
            if (text == off)
                return 0.0;
        return Failure{"\"" + shownCommand(text) + "\" is not on or off (on, off, 1, 0, true, false)"};
    }
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: 2,5 stops at the comma and is refused. The words inf and nan
    // do parse, which is why isfinite() is asked as well.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return Failure{"\"" + shownCommand(text) + "\" is not a number with a decimal point, such as 2.5"};
    return value;
}

} // namespace gateway::mqtt
