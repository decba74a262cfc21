// ethconfig's command line.
#pragma once

#include <span>
#include <string>
#include <variant>

namespace ethconfig {

struct CommandLine {
    bool help = false;
    bool demo = false;
    bool version = false;
};

// The options, or the message that explains what is wrong with them.
std::variant<CommandLine, std::string> parseCommandLine(std::span<char* const> arguments);

std::string usageText();

} // namespace ethconfig
