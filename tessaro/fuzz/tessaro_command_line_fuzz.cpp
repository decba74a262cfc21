// Tessaro's command line: any arguments give the options or an error, and an error names an argument.
#include "tessaro_app.h"

#include <fuzz_arguments.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments = fuzzing::argumentsOf(data, size);
    const std::vector<char*> argv = fuzzing::argvOf("tessaro", arguments);
    const TessaroOptions options = parseTessaroOptions(static_cast<int>(argv.size() - 1), argv.data());
    if (!options.error.empty() && options.error.find("unknown option") == std::string::npos)
        std::abort();
    return 0;
}
