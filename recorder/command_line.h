// The corvex-record command line: which points of which modules, how often, and where to.
#pragma once

#include <corvex/port_settings.h>
#include <record/record.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace recorder {

// A serial line with its rate and parity, or a Modbus TCP address.
struct LinkChoice {
    bool tcp = false;
    std::string where;  // the device path (/dev/ttyUSB0) or the dotted IPv4 address
    uint32_t rate = 9600;
    corvex::PortParity parity = corvex::PortParity::None;
    uint16_t tcpPort = 502;

    // How the record names the link: /dev/ttyUSB0 or 10.0.0.5:502.
    std::string text() const;
    // What CCorvexW32::Open takes.
    std::string connectionString() const;
    bool sameLink(const LinkChoice& other) const { return tcp == other.tcp && where == other.where && tcpPort == other.tcpPort; }
};

struct ModuleChoice {
    LinkChoice link;
    int slaveId = 1;
    std::vector<std::string> points;  // "ad1", "di3"... in the order given
};

struct RecordCommand {
    std::vector<ModuleChoice> modules;
    std::chrono::milliseconds period{1000};
    std::optional<std::chrono::milliseconds> duration;  // until interrupted when empty
    std::string output;                                  // standard output when empty
    record::Format format = record::Format::Csv;
    record::Rotation rotation = record::Rotation::None;
    bool help = false;
    bool version = false;
};

// The command, or why the arguments make none.
std::variant<RecordCommand, std::string> parseCommandLine(std::span<const std::string> arguments);

std::string usage();

} // namespace recorder
