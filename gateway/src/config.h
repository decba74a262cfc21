// The gateway's configuration file: what it holds once read and checked, and reading it.
// Every error names the file, the line and the key, so a typo is found at start, not when a
// client first asks the line it was meant for.
#pragma once

#include <corvex/port_settings.h>

#include <toml++/toml.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace gateway {

struct ListenAddress {
    std::string address;  // dotted IPv4
    uint16_t port = 0;
    auto operator<=>(const ListenAddress&) const = default;
};

struct LineConfig {
    std::string name;
    std::string device;  // as given: a path, /dev/serial/by-id/... included
    uint32_t rate = 9600;
    corvex::PortParity parity = corvex::PortParity::None;
    // A port of its own, where every unit ID goes to this line.
    std::optional<ListenAddress> listen;
    // The unit IDs this line answers for on the shared port.
    std::vector<uint8_t> units;

    // Whether a reload may keep the line's port and clients as they are.
    bool sameLine(const LineConfig& other) const
    {
        return name == other.name && device == other.device && rate == other.rate && parity == other.parity &&
               listen == other.listen;
    }
};

struct Config {
    std::string file;
    std::string statusSocket = "/run/corvex-gateway/status";
    // The one port whose unit IDs are mapped to lines (each line's `units`).
    std::optional<ListenAddress> listen;
    // Requests a client may have waiting or on a line; more are refused as the gateway busy.
    size_t queueDepth = 16;
    size_t maxClients = 4096;
    std::vector<LineConfig> lines;
    // The whole file as read, for the tables other parts of the daemon read themselves ([mqtt]).
    // Only the Config readConfig returns knows the lines of its values: copies do not.
    toml::table document;
};

// The configuration, or "FILE:LINE: KEY: what is wrong".
std::variant<Config, std::string> readConfig(const std::string& file);
std::variant<Config, std::string> parseConfig(std::string_view text, const std::string& file);

// "hall" for the line with that unit on the shared port; nothing when no line has it.
const LineConfig* lineForUnit(const Config& config, uint8_t unit);

} // namespace gateway
