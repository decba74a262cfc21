// The monitor's command line: any arguments give a command or a message, and a command names
// a line to listen to, a link to drive with settings the link takes, or a gateway's line.
#include "monitor_command_line.h"

#include <corvex/baud_codes.h>

#include <fuzz_arguments.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments = fuzzing::argumentsOf(data, size);
    auto parsed = corvex::monitor::parseCommandLine(arguments);
    const auto* command = std::get_if<corvex::monitor::MonitorCommand>(&parsed);
    if (command == nullptr || command->help || command->version)
        return 0;
    if (const auto* listen = std::get_if<corvex::monitor::ListenCommand>(&command->what)) {
        if (!corvex::baudCodeOfRate(listen->rate))
            std::abort();
    } else if (const auto* drive = std::get_if<corvex::monitor::DriveCommand>(&command->what)) {
        if (drive->slave < 1 || drive->slave > 247 || drive->count < 1 || drive->first < 1)
            std::abort();
    } else if (const auto* gateway = std::get_if<corvex::monitor::GatewayCommand>(&command->what)) {
        if (gateway->line.empty() || gateway->socket.empty())
            std::abort();
    } else {
        std::abort();
    }
    return 0;
}
