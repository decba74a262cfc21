// serialmode's command line: any arguments give the options or a message.
#include "command_line.h"

#include <fuzz_arguments.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments = fuzzing::argumentsOf(data, size);
    std::vector<char*> argv = fuzzing::argvOf("serialmode", arguments);
    serialmode::parseCommandLine(std::span<char* const>(argv.data(), argv.size() - 1));
    return 0;
}
