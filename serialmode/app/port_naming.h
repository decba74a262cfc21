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

// The port named on the command line, or the only one attached when none is named.
Result<AdapterPort> choosePort(const std::vector<AdapterPort>& ports, const std::optional<std::string>& name);

// One line per port, for --list and for asking the user to name one.
std::string portListText(const std::vector<AdapterPort>& ports);

}  // namespace serialmode
