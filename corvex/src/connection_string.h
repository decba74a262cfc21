// Parsing of the connection strings given to CCorvexW32::Open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <corvex/serial_device_path.h>

namespace corvex {

struct SerialTarget {
    std::string devicePath;
};

struct TcpTarget {
    std::string address;  // dotted IPv4
    uint16_t port = 502;
};

struct UsbTarget {
    int deviceNumber = 0;
};

using ConnectionTarget = std::variant<SerialTarget, TcpTarget, UsbTarget>;

// "varnholt_rtu://COM3" → /dev/ttyS2; "varnholt_rtu://ttyUSB0" → /dev/ttyUSB0;
// "varnholt_rtu:///dev/pts/4" as is; "varnholt_tcp://10.0.0.5" or "...:1502";
// "Tavrin Lite 2". Nothing for anything else.
std::optional<ConnectionTarget> parseConnectionString(std::string_view text);

} // namespace corvex
