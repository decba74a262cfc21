#include "recording.h"

#include <cerrno>
#include <ctime>

namespace recorder {
namespace {

using std::chrono::steady_clock;

// Sleeps until `wake`, or less when a signal comes, so that Ctrl+C is seen at once.
void sleepUntil(steady_clock::time_point wake)
{
    const auto since = wake.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const timespec until{static_cast<time_t>(seconds.count()),
                         static_cast<long>(std::chrono::nanoseconds(since - seconds).count())};
    // steady_clock is CLOCK_MONOTONIC on Linux.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

} // namespace

std::vector<record::Sample> samplesOf(const RecordedModule& module, const std::vector<PointReading>& readings,
                                      record::Clock::time_point time)
{
    std::vector<record::Sample> samples;
    samples.reserve(readings.size());
    for (const PointReading& reading : readings)
        samples.push_back({.time = time,
                           .link = module.link,
                           .slaveId = module.slaveId,
                           .model = module.source->model(),
                           .point = reading.point,
                           .unit = reading.unit,
                           .raw = reading.failure ? 0 : reading.raw,
                           .value = reading.failure ? 0 : reading.value,
                           .gap = reading.failure});
    return samples;
}

RecordingEnd runRecording(const RecordingPlan& plan, record::Writer& writer)
{
    RecordingEnd end;
    const steady_clock::time_point start = steady_clock::now();
    std::optional<steady_clock::time_point> finish;
    if (plan.duration)
        finish = start + *plan.duration;
    steady_clock::time_point next = start;
    std::vector<record::Sample> written;
    while (!plan.stopRequested() && (!finish || steady_clock::now() < *finish)) {
        written.clear();
        for (const RecordedModule& module : plan.modules) {
            if (plan.stopRequested())
                break;
            const std::vector<PointReading> readings = module.source->read();
            // A signal that ends the recording can cut the exchange in progress short: what
            // failed then is the interruption, not the module.
            const bool interrupted = plan.stopRequested();
            for (const record::Sample& sample : samplesOf(module, readings, record::Clock::now())) {
                if (interrupted && sample.gap)
                    continue;
                if (std::optional<record::Error> failed = writer.write(sample)) {
                    if (writer.stopped()) {
                        end.failure = failed;
                        return end;
                    }
                    plan.sampleRefused(*failed);
                    continue;
                }
                ++end.samples;
                written.push_back(sample);
            }
        }
        plan.periodWritten(written, end.samples);
        // A period that ran long is not made up for: the next reading is at the next whole period.
        const steady_clock::time_point now = steady_clock::now();
        next += plan.period;
        if (next < now)
            next += (now - next) / plan.period * plan.period + plan.period;
        const steady_clock::time_point wake = finish ? std::min(next, *finish) : next;
        while (!plan.stopRequested() && steady_clock::now() < wake)
            sleepUntil(wake);
    }
    return end;
}

} // namespace recorder
