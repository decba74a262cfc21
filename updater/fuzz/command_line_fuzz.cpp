// The input is split at NUL bytes into the arguments after the program name.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "command_line.h"

// Runs one argument list through both editions, because only kRiftup takes the five-argument form;
// the quiet console drops the texts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> args;
    std::size_t begin = 0;
    for (std::size_t end; (end = text.find('\0', begin)) != std::string_view::npos; begin = end + 1) {
        args.push_back(text.substr(begin, end - begin));
    }
    // The rest after the last NUL counts even when empty, so n NULs give n + 1 arguments and an
    // empty input gives one.
    args.push_back(text.substr(begin));
    const varnholt::updater::Console quiet{[](std::string_view) {}, [](std::string_view) {}};
    varnholt::updater::parseCommandLine(varnholt::updater::kRiftup, args, quiet);
    varnholt::updater::parseCommandLine(varnholt::updater::kVelriftup, args, quiet);
    return 0;
}
