#pragma once

#include "serialmode/result.h"
#include "serialmode/usb_adapter_ports.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serialmode {

// "USB\VID_0403&PID_A00D\" followed by the adapter serial and the port letter, as the installer
// names the port.
std::string instanceIdOf(const AdapterPort& port);

// "USB Serial Port (ttyUSB1)", or with the port's serial number while no tty serves it.
std::string friendlyNameOf(const AdapterPort& port);

// The ports left for the user to choose from: the one named on the command line, or every attached
// port when none is named. An error when nothing is attached or the name matches no port.
Result<std::vector<AdapterPort>> candidatePorts(const std::vector<AdapterPort>& ports,
                                                const std::optional<std::string>& name);

// "VH3F0C2AB  product A00D  port B  ttyUSB1": one line of --list, one row of the port chooser.
std::string portDescription(const AdapterPort& port);

// One line per port, for --list and for telling which ports there are.
std::string portListText(const std::vector<AdapterPort>& ports);

}  // namespace serialmode
