// The scanner's command line: any arguments give a command or a message, and a command
// holds only options the sweep takes.
#include "command_line.h"

#include <fuzz_arguments.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments = fuzzing::argumentsOf(data, size);
    auto parsed = corvex::scan::parseCommandLine(arguments);
    const auto* command = std::get_if<corvex::scan::ScanCommand>(&parsed);
    if (command == nullptr || command->help || command->version)
        return 0;
    const corvex::SweepOptions& options = command->options;
    if (command->port.empty() || options.rates.empty() || options.parities.empty() || options.firstSlaveId < 1 ||
        options.lastSlaveId > 247 || options.firstSlaveId > options.lastSlaveId)
        std::abort();
    return 0;
}
