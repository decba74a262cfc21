// The corvex-scan command line: which port to sweep and how much of it.
#pragma once

#include <corvex/line_sweep.h>

#include <span>
#include <string>
#include <variant>

namespace corvex::scan {

struct ScanCommand {
    std::string port;  // as the link takes it: ttyUSB0, /dev/ttyS1, COM3
    SweepOptions options;
    bool json = false;
    bool help = false;
    bool version = false;
};

// The command, or why the arguments make none.
std::variant<ScanCommand, std::string> parseCommandLine(std::span<const std::string> arguments);

std::string usage();

} // namespace corvex::scan
