#pragma once

#include "serialmode/result.h"

#include <optional>
#include <span>
#include <string>

namespace serialmode {

struct CommandLine {
    bool help = false;
    bool list = false;
    bool demo = false;
    bool version = false;
    std::optional<std::string> port;  // adapter serial with port letter, or the port's tty
};

Result<CommandLine> parseCommandLine(std::span<char* const> arguments);

std::string usageText();

}  // namespace serialmode
