// The recorder's command line: any arguments give a command or a message, and a command
// names at least one module, each with points, on a link it can open.
#include "command_line.h"

#include <fuzz_arguments.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments = fuzzing::argumentsOf(data, size);
    auto parsed = recorder::parseCommandLine(arguments);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        if (error->empty())
            std::abort();
        return 0;
    }
    const auto& command = std::get<recorder::RecordCommand>(parsed);
    if (command.help || command.version)
        return 0;
    if (command.modules.empty() || command.period.count() < 10 ||
        (command.rotation != record::Rotation::None && command.output.empty()))
        std::abort();
    for (const recorder::ModuleChoice& module : command.modules)
        if (module.points.empty() || module.slaveId < 1 || module.slaveId > 247 || module.link.where.empty())
            std::abort();
    return 0;
}
