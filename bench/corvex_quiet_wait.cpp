// What the wait for a quiet line costs a poll. After a time-out an RTU link lets the line
// fall quiet before its next request, so that a late reply cannot be read as that request's
// answer; a module that answers nothing is therefore polled more slowly than its time-out
// and the poll interval alone would allow. Measured on a line at 9600 baud:
//   dead-module-poll: one cycle of a poll every 500 ms of a module that never answers, against
//     one time-out on a settled line plus the interval (what the cycle cost without the wait);
//   neighbour-read: a read of a healthy module just after another module's time-out, against
//     the same read on a settled line (requests to other modules need not wait).
#include <corvex/CorvexW32.h>
#include <velkorsim/simulator.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kRounds = 6;
constexpr auto kPollInterval = std::chrono::milliseconds(500);
constexpr uint8_t kDeadModule = 1;
constexpr uint8_t kHealthyModule = 2;

Seconds timedRead(CCorvexW32& link, uint8_t slave)
{
    unsigned char registers[2] = {};
    const auto start = Clock::now();
    link.Read(slave, INPUT_REGISTERS, 1, 1, registers);
    return Clock::now() - start;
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
    auto dead = sim.addModule(*line, 470, {.slaveId = kDeadModule});
    auto healthy = sim.addModule(*line, 470, {.slaveId = kHealthyModule});
    if (!dead || !healthy || !sim.setFault(*dead, velkorsim::Fault::noReply()) || !sim.start()) {
        std::fprintf(stderr, "simulator: could not set up the modules\n");
        return 1;
    }
    std::string connection = "varnholt_rtu://" + *sim.linePath(*line);
    CCorvexW32 link;

    // A fresh link has had no time-out, so its first read of the dead module waits for nothing.
    Seconds settledCycle{};
    for (int round = 0; round < kRounds; ++round) {
        if (link.Open(connection.data()) != 0)
            return 1;
        settledCycle += timedRead(link, kDeadModule) + kPollInterval;
    }
    Seconds pollCycle{};
    timedRead(link, kDeadModule);
    for (int round = 0; round < kRounds; ++round) {
        std::this_thread::sleep_for(kPollInterval);
        pollCycle += timedRead(link, kDeadModule) + kPollInterval;
    }
    std::printf("dead-module-poll cycle=%.3f settled=%.3f\n", pollCycle.count() / kRounds,
                settledCycle.count() / kRounds);

    Seconds afterTimeout{};
    Seconds settledRead{};
    for (int round = 0; round < kRounds; ++round) {
        timedRead(link, kHealthyModule);
        settledRead += timedRead(link, kHealthyModule);
        timedRead(link, kDeadModule);
        afterTimeout += timedRead(link, kHealthyModule);
    }
    std::printf("neighbour-read after=%.4f settled=%.4f\n", afterTimeout.count() / kRounds,
                settledRead.count() / kRounds);
    return 0;
}
