// How long the line sweep takes on a simulated line. First every slave ID at one rate and
// parity, against the least those probes can take: request and reply on the wire and the
// module's turnaround, for each probe. Then every rate and parity over a range of slave IDs
// holding three modules placed at different settings, against the length the sweep
// expects of itself before it starts (what its first time-left shows). A pseudo-terminal
// carries bytes at once, so what is measured is the sweep's own waiting.
#include <corvex/CorvexW32.h>
#include <corvex/baud_codes.h>
#include <corvex/line_sweep.h>
#include <velkorsim/simulator.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kOneRate = 9600;
constexpr uint8_t kLastIdOfAllRates = 32;
constexpr uint32_t kBitsPerCharacter = 11;
// The module-information read with its RTU framing: 8 bytes out, 15 back.
constexpr uint32_t kProbeCharacters = 8 + 15;

struct Placement {
    uint16_t model;
    uint8_t slaveId;
    uint32_t rate;
    int parityCode;
};

constexpr Placement kPlacements[] = {
    {410, 5, 19200, corvex::kParityEven},
    {420, 17, 57600, corvex::kParityOdd},
    {470, 29, 2400, corvex::kParityNone},
};

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double leastMilliseconds(uint32_t probes, uint32_t rate, std::chrono::milliseconds turnaround)
{
    const double onWire = 1000.0 * kProbeCharacters * kBitsPerCharacter / rate;
    return probes * (onWire + static_cast<double>(turnaround.count()));
}

} // namespace

int main()
{
    velkorsim::Simulator sim;
    auto line = sim.openLine();
    if (!line) {
        std::fprintf(stderr, "simulator: %s\n", line.error().c_str());
        return 1;
    }
    for (const Placement& placement : kPlacements)
        if (!sim.addModule(*line, placement.model,
                           {.slaveId = placement.slaveId, .baudCode = *corvex::baudCodeOfRate(placement.rate),
                            .parityCode = placement.parityCode})) {
            std::fprintf(stderr, "simulator: could not place the modules\n");
            return 1;
        }
    if (!sim.start())
        return 1;
    CCorvexW32 link;
    std::string serial = "varnholt_rtu://" + *sim.linePath(*line);
    if (link.Open(serial.data()) != 0)
        return 1;

    const corvex::SweepOptions oneRate{.rates = {kOneRate}, .parities = {corvex::PortParity::None}};
    auto start = Clock::now();
    const corvex::SweepOutcome one = corvex::sweepLine(link, oneRate);
    const double oneTaken = milliseconds(Clock::now() - start);
    if (one.error != 0 || one.probesDone != 247) {
        std::fprintf(stderr, "the sweep at one rate failed: %s\n", corvex_strerror(one.error));
        return 1;
    }
    std::printf("one-rate  total %.1f ms  least %.1f ms\n", oneTaken,
                leastMilliseconds(one.probesDone, kOneRate, oneRate.turnaround));

    const corvex::SweepOptions allRates{.lastSlaveId = kLastIdOfAllRates};
    std::chrono::milliseconds expected{-1};
    start = Clock::now();
    const corvex::SweepOutcome all = corvex::sweepLine(
        link, allRates, {.found = {}, .progress = [&](const corvex::SweepProgress& progress) {
                             // The first time-left, plus the probe it follows.
                             if (expected.count() < 0)
                                 expected = progress.timeLeft + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                    Clock::now() - start);
                         }});
    const double allTaken = milliseconds(Clock::now() - start);
    if (all.error != 0 || all.modules.size() != std::size(kPlacements)) {
        std::fprintf(stderr, "the sweep of every rate found %zu modules of %zu: %s\n", all.modules.size(),
                     std::size(kPlacements), corvex_strerror(all.error));
        return 1;
    }
    std::printf("all-rates  total %.1f ms  expected %.1f ms  found %zu\n", allTaken,
                static_cast<double>(expected.count()), all.modules.size());
    return 0;
}
