// corvex-gateway's command line.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace gateway {

inline constexpr const char* kDefaultConfigFile = "/etc/corvex-gateway.toml";

struct CommandLine {
    std::string configFile = kDefaultConfigFile;
    bool checkOnly = false;  // --check: read and check the file, then exit
    bool help = false;
    bool version = false;
};

std::variant<CommandLine, std::string> parseCommandLine(const std::vector<std::string>& arguments);
std::string usage();

} // namespace gateway
