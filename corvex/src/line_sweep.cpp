#include <corvex/line_sweep.h>

#include "link_access.h"
#include "management.h"
#include "rtu_timing.h"

#include <corvex/baud_codes.h>

#include <algorithm>
#include <mutex>

namespace corvex {
namespace {

using Clock = std::chrono::steady_clock;

// The module-information read: function, address and count out; function, byte count and
// the registers back.
constexpr size_t kProbeRequestBytes = 5;
constexpr size_t kProbeReplyBytes = 2 + 2 * management::kModuleInfoCount;

bool sweepable(const SweepOptions& options)
{
    if (options.rates.empty() || options.parities.empty() || options.turnaround.count() < 0)
        return false;
    if (!std::ranges::all_of(options.rates, [](uint32_t rate) { return baudCodeOfRate(rate).has_value(); }))
        return false;
    return options.firstSlaveId >= 1 && options.lastSlaveId <= 247 && options.firstSlaveId <= options.lastSlaveId;
}

std::optional<PortParity> parityOfCode(int code)
{
    switch (code) {
    case kParityNone: return PortParity::None;
    case kParityOdd: return PortParity::Odd;
    case kParityEven: return PortParity::Even;
    default: return std::nullopt;
    }
}

// A frame that is no answer to a probe is most often a slow module's late reply landing in
// the probe of another slave ID: that ID is asked again once the line has fallen quiet, so
// that one slow module cannot hide the modules probed after it.
constexpr int kProbeAttempts = 3;

// One probe with the sweep's short turnaround. The lock is taken for the probe alone, so
// that the link's other users wait at most that long.
int probe(CCorvexW32& link, uint8_t slaveId, std::chrono::milliseconds turnaround, module_info_s& info)
{
    const std::lock_guard exchange(LinkAccess::exchangeLock(link));
    Link* transport = LinkAccess::transport(link);
    if (transport == nullptr)
        return CORVEX_ERROR_NOT_OPEN;
    transport->setTurnaround(turnaround);
    int result = CORVEX_ERROR_BAD_REPLY;
    for (int attempt = 0; attempt < kProbeAttempts && result == CORVEX_ERROR_BAD_REPLY; ++attempt)
        result = link.Ioctl(slaveId, IOCTL_GET_MODULE_INFO, &info);
    transport->setTurnaround(std::nullopt);
    return result;
}

// Puts the port's own settings back however the sweep ends.
class PortSettingsKeeper {
public:
    PortSettingsKeeper(int fd, SavedPortSettings saved) : m_fd(fd), m_saved(saved) {}
    ~PortSettingsKeeper() { restorePortSettings(m_fd, m_saved); }
    PortSettingsKeeper(const PortSettingsKeeper&) = delete;
    PortSettingsKeeper& operator=(const PortSettingsKeeper&) = delete;

private:
    int m_fd;
    SavedPortSettings m_saved;
};

// The time left, from what each remaining probe should cost at its rate, scaled by how the
// probes so far compared with what they should have cost.
class TimeLeft {
public:
    TimeLeft(const SweepOptions& options, uint32_t probesPerRate) : m_turnaround(options.turnaround)
    {
        for (uint32_t rate : options.rates)
            m_expectedLeft += silentProbeTime(rate, m_turnaround) * probesPerRate;
    }

    void probed(uint32_t rate, uint32_t probes = 1)
    {
        const auto expected = silentProbeTime(rate, m_turnaround) * probes;
        m_expectedLeft -= expected;
        m_expectedDone += expected;
    }

    std::chrono::milliseconds estimate() const
    {
        const auto spent = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - m_start);
        if (m_expectedDone.count() <= 0)
            return std::chrono::duration_cast<std::chrono::milliseconds>(m_expectedLeft);
        const double pace = static_cast<double>(spent.count()) / static_cast<double>(m_expectedDone.count());
        return std::chrono::milliseconds(static_cast<int64_t>(static_cast<double>(m_expectedLeft.count()) * pace / 1000));
    }

private:
    std::chrono::milliseconds m_turnaround;
    Clock::time_point m_start = Clock::now();
    std::chrono::microseconds m_expectedLeft{0};
    std::chrono::microseconds m_expectedDone{0};
};

// A module that told its settings is placed at them, wherever it answered: a line that
// answers at every rate (a pseudo-terminal, some converters) shows it once.
FoundModule placedModule(uint8_t slaveId, uint32_t rate, PortParity parity, int result, const module_info_s& info)
{
    FoundModule module{.slaveId = slaveId, .rate = rate, .parity = parity, .info = std::nullopt, .answeredAt = {rate}};
    if (result >= 0) {
        module.info = info;
        module.rate = baudRateOfCode(info.baud_code).value_or(rate);
        module.parity = parityOfCode(info.parity_code).value_or(parity);
    }
    return module;
}

FoundModule* alreadyFound(std::vector<FoundModule>& modules, const FoundModule& module)
{
    const auto known = std::ranges::find_if(modules, [&](const FoundModule& candidate) {
        return candidate.slaveId == module.slaveId && candidate.rate == module.rate && candidate.parity == module.parity;
    });
    return known == modules.end() ? nullptr : &*known;
}

} // namespace

std::chrono::microseconds silentProbeTime(uint32_t rate, std::chrono::milliseconds turnaround)
{
    return rtuBounds(rate, kProbeRequestBytes, kProbeReplyBytes, turnaround).firstByte;
}

SweepOutcome sweepLine(CCorvexW32& link, const SweepOptions& options, const SweepObserver& observer,
                       std::stop_token stop)
{
    SweepOutcome outcome;
    if (!sweepable(options)) {
        outcome.error = CORVEX_ERROR_ARGUMENT;
        return outcome;
    }
    const int fd = link.getCommHandle();
    std::optional<SavedPortSettings> saved = fd >= 0 ? savePortSettings(fd) : std::nullopt;
    if (!saved) {
        outcome.error = CORVEX_ERROR_UNSUPPORTED;
        return outcome;
    }
    const PortSettingsKeeper keeper(fd, *saved);

    const uint32_t ids = options.lastSlaveId - options.firstSlaveId + 1u;
    const uint32_t probesPerRate = ids * static_cast<uint32_t>(options.parities.size());
    SweepProgress progress{.probesTotal = probesPerRate * static_cast<uint32_t>(options.rates.size())};
    TimeLeft timeLeft(options, probesPerRate);
    const auto report = [&] {
        progress.probesDone = outcome.probesDone;
        progress.timeLeft = timeLeft.estimate();
        if (observer.progress)
            observer.progress(progress);
    };

    for (uint32_t rate : options.rates) {
        for (PortParity parity : options.parities) {
            progress.rate = rate;
            progress.parity = parity;
            // A port that cannot take the rate (a pseudo-terminal at 14400) has no module
            // to find there.
            if (changePortSettings(fd, {.rate = rate, .parity = parity, .eightDataBits = true}) != rate) {
                if (std::ranges::find(outcome.ratesRefused, rate) == outcome.ratesRefused.end())
                    outcome.ratesRefused.push_back(rate);
                outcome.probesDone += ids;
                timeLeft.probed(rate, ids);
                report();
                continue;
            }
            for (uint32_t id = options.firstSlaveId; id <= options.lastSlaveId; ++id) {
                if (stop.stop_requested()) {
                    outcome.cancelled = true;
                    return outcome;
                }
                module_info_s info{};
                const int result = probe(link, static_cast<uint8_t>(id), options.turnaround, info);
                ++outcome.probesDone;
                timeLeft.probed(rate);
                if (result == CORVEX_ERROR_NOT_OPEN || result == CORVEX_ERROR_LINK) {
                    outcome.error = result;
                    return outcome;
                }
                if (result >= 0 || result == CORVEX_ERROR_EXCEPTION) {
                    const FoundModule module = placedModule(static_cast<uint8_t>(id), rate, parity, result, info);
                    if (FoundModule* known = alreadyFound(outcome.modules, module)) {
                        if (std::ranges::find(known->answeredAt, rate) == known->answeredAt.end())
                            known->answeredAt.push_back(rate);
                    } else {
                        outcome.modules.push_back(module);
                        if (observer.found)
                            observer.found(module);
                    }
                }
                report();
                if (options.stopAtFirst && !outcome.modules.empty())
                    return outcome;
            }
        }
    }
    return outcome;
}

std::string timeLeftText(std::chrono::milliseconds left)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left).count();
    if (seconds < 1)
        return "less than a second left";
    if (seconds < 60)
        return "about " + std::to_string(seconds) + " s left";
    return "about " + std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s left";
}

} // namespace corvex
