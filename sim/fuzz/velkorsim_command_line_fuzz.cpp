// velkorsim's command line: any arguments give a plan or a message, and a plan holds only
// modules the simulator knows.
#include "command_line.h"

#include <velkorsim/model_table.h>

#include <fuzz_arguments.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments = fuzzing::argumentsOf(data, size);
    auto plan = velkorsim::parseCommandLine(arguments);
    if (!plan)
        return 0;
    for (const velkorsim::LinePlan& line : plan->lines)
        for (const velkorsim::ModulePlan& module : line.modules)
            if (!velkorsim::findModel(module.model) || module.slaveId < 1 || module.slaveId > 247)
                std::abort();
    for (uint16_t model : plan->usbDevices)
        if (!velkorsim::findModel(model))
            std::abort();
    return 0;
}
