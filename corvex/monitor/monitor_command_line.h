// The corvex-monitor command line: a line to listen to, a link to drive and watch, or a
// gateway's line to watch.
#pragma once

#include <corvex/corvex_types.h>
#include <corvex/port_settings.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace corvex::monitor {

struct ListenCommand {
    std::string port;  // as the link takes it: ttyUSB0, /dev/ttyS1, COM3
    uint32_t rate = 9600;
    PortParity parity = PortParity::None;
};

// What the driven link reads each round: module information unless --read says otherwise.
struct DriveCommand {
    std::string connection;  // varnholt_rtu://... or varnholt_tcp://...
    uint8_t slave = 1;
    std::optional<velkor_type_t> readType;
    uint32_t first = 1;                    // up to 65536
    uint16_t count = 1;
    std::optional<uint32_t> rate;          // of a serial link; the port's own when empty
    std::optional<PortParity> parity;
    uint32_t rounds = 1;                   // 0: until interrupted
    std::chrono::milliseconds interval{1000};
};

// A line that corvex-gateway drives, watched through the gateway's status socket.
struct GatewayCommand {
    std::string line;
    std::string socket = "/run/corvex-gateway/status";
};

struct MonitorCommand {
    std::variant<std::monostate, ListenCommand, DriveCommand, GatewayCommand> what;
    bool json = false;
    bool help = false;
    bool version = false;
};

// The command, or why the arguments make none.
std::variant<MonitorCommand, std::string> parseCommandLine(std::span<const std::string> arguments);

std::string usage();

} // namespace corvex::monitor
