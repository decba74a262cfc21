// The riftup and velriftup command lines.
#include "command_line.h"

#include <fuzz_arguments.h>

#include <string_view>
#include <vector>

// Splits the input with fuzzing::argumentsOf and parses the result for both editions. `args` only
// views the strings, so `arguments` must stay alive and unchanged until both calls are done.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> arguments = fuzzing::argumentsOf(data, size);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    const varnholt::updater::Console quiet{[](std::string_view) {}, [](std::string_view) {}};
    varnholt::updater::parseCommandLine(varnholt::updater::kRiftup, args, quiet);
    varnholt::updater::parseCommandLine(varnholt::updater::kVelriftup, args, quiet);
    return 0;
}
