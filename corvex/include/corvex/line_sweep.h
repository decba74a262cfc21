// Finding the modules on a serial line when nobody remembers their slave ID, rate or
// parity: every combination is asked for its module information, one slave ID at a time,
// each probe given up as soon as the wire says no module can still be answering.
//
//   corvex::SweepOptions options;                 // every rate and parity, slave IDs 1-247
//   options.rates = {9600, 19200};
//   std::stop_source stop;                        // stop.request_stop() from anywhere ends it
//   corvex::SweepOutcome outcome = corvex::sweepLine(link, options, {
//       .found = [](const corvex::FoundModule& module) { ... },
//       .progress = [](const corvex::SweepProgress& progress) { ... },
//   }, stop.get_token());
//
// The link must be open on a serial port, and stay open on it until the sweep returns. The
// port's settings are put back as they were when the sweep ends, however it ends. Other
// users of the link wait at most one probe. The observer is called on the sweeping thread.
#pragma once

#include <corvex/CorvexW32.h>
#include <corvex/port_settings.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvex {

// The rates of the baud list in the order modules are most often found at.
inline constexpr std::array<uint32_t, 13> kRatesByUse = {
    9600, 19200, 38400, 57600, 115200, 4800, 2400, 1200, 14400, 28800, 230400, 460800, 921600,
};
inline constexpr std::array<PortParity, 3> kParitiesByUse = {PortParity::None, PortParity::Even, PortParity::Odd};

// What a module may take between the end of a request and the start of its reply, in the
// sweep; the ordinary exchanges allow far more, which would make a full sweep last hours.
inline constexpr std::chrono::milliseconds kSweepTurnaround{20};
// The most a sweep lets a module take: slower ones are not listed, though they hide no other.
inline constexpr std::chrono::milliseconds kLongestSweepTurnaround{1000};

struct SweepOptions {
    std::vector<uint32_t> rates{kRatesByUse.begin(), kRatesByUse.end()};
    std::vector<PortParity> parities{kParitiesByUse.begin(), kParitiesByUse.end()};
    uint8_t firstSlaveId = 1;
    uint8_t lastSlaveId = 247;
    bool stopAtFirst = false;
    std::chrono::milliseconds turnaround = kSweepTurnaround;
};

struct FoundModule {
    uint8_t slaveId = 0;
    // Where it answered. A module that told its settings is placed at those, which also
    // tells even parity from none where the port cannot (a pseudo-terminal), and the rate it
    // uses where the line answers at any rate.
    uint32_t rate = 0;
    PortParity parity = PortParity::None;
    // Empty when the module refused the request with an exception: it is there all the same.
    std::optional<module_info_s> info;
    // Every rate it answered at, in the order they were tried; more than one only on a line
    // that does not hold a module to its own rate.
    std::vector<uint32_t> answeredAt;
};

struct SweepProgress {
    uint32_t probesDone = 0;
    uint32_t probesTotal = 0;
    std::chrono::milliseconds timeLeft{0};
    uint32_t rate = 0;            // being tried now
    PortParity parity = PortParity::None;
};

struct SweepObserver {
    std::function<void(const FoundModule&)> found;        // each module as it answers, once
    std::function<void(const SweepProgress&)> progress;   // after every probe
};

struct SweepOutcome {
    int error = 0;           // 0 or a corvex_error; the modules found until then are kept
    bool cancelled = false;
    uint32_t probesDone = 0;
    std::vector<FoundModule> modules;
    std::vector<uint32_t> ratesRefused;  // rates the port would not take, so not tried
};

// Options that cannot be swept (no rate, a rate outside the baud list, no parity, a slave ID
// range outside 1-247 or backwards) give CORVEX_ERROR_ARGUMENT before anything is sent; a
// link that is not a serial port CORVEX_ERROR_UNSUPPORTED.
SweepOutcome sweepLine(CCorvexW32& link, const SweepOptions& options, const SweepObserver& observer = {},
                       std::stop_token stop = {});

// What one probe of a slave ID that nobody answers for costs at this rate: the expected
// length of a sweep, before it has measured anything.
std::chrono::microseconds silentProbeTime(uint32_t rate, std::chrono::milliseconds turnaround);

// "about 6 min 2 s left", "about 4 s left", "less than a second left"
std::string timeLeftText(std::chrono::milliseconds left);

} // namespace corvex
