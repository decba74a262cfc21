// The velkorsim command line: which lines and TCP endpoints to open, and the modules on each.
#pragma once

#include <velkorsim/result.h>
#include <velkorsim/simulator.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velkorsim {

struct ModulePlan {
    uint16_t model = 0;
    uint8_t slaveId = 247;
    std::optional<uint8_t> interfaceCode = std::nullopt;  // the model's own when empty
    // Baud and parity codes of the line settings it answers at.
    int baudCode = 4;    // 9600
    int parityCode = 0;  // none
};

struct LinePlan {
    std::vector<ModulePlan> modules;
};

struct TcpPlan {
    std::string address;
    uint16_t port = 0;
    std::vector<ModulePlan> modules;
    bool anyPortWillDo = false;  // another free port serves when this one is taken
};

struct Plan {
    std::vector<LinePlan> lines;
    std::vector<TcpPlan> endpoints;
    std::vector<uint16_t> usbDevices;         // models of simulated USB acquisition devices
    std::vector<std::string> firmwareAddresses;  // where firmware receivers listen (TCP 502 and 4030)
    std::optional<std::string> controlPath;  // the default path when empty
    bool demo = false;  // the demonstration set, with some inputs and readings already live
    bool help = false;
    bool version = false;
};

Result<Plan> parseCommandLine(std::span<const std::string> arguments);

// The demonstration set: one line with a module of each kind (and one moved to other line
// settings, for finding it), and a TCP module.
void addDemoSet(Plan& plan);

// The demonstration's moving reading: A/D channel 1 of a module with A/D inputs climbs
// through a 12-bit converter's range every 20 seconds, so a user sees values move. Nothing
// happens for a module without A/D inputs.
void startDemoRamp(Simulator& simulator, ModuleId module);

// What the programs print for a module they serve: "  model 410, slave ID 1" on a line
// ("  model 420, slave ID 42, 19200 baud, even parity" away from 9600 baud and no parity),
// "  model 410 (Ethernet), unit 1" over TCP. A module over TCP made to report a serial
// interface says it is behind a gateway.
std::string moduleSummary(const ModulePlan& module, bool overTcp);

// What the programs print when a module on a line has taken a firmware transfer:
// "model 410, slave ID 1 received firmware: 5 data frames, 5 bytes programmed, complete, 0 bad frames".
std::string firmwareReport(const ModuleSummary& module, const firmware::ReceivedTransfer& transfer);

std::string usage();

} // namespace velkorsim
