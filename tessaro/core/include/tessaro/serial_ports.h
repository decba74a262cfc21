// The serial ports of this machine that can carry a module line: USB serial adapters
// (ttyUSB*), CDC-ACM devices (ttyACM*) and the on-board ports (ttyS*) that have a UART
// behind them. Most ttyS nodes exist whether or not a UART does; listing those would offer
// ports that can never answer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tessaro {

// Names as /dev knows them ("ttyS0", "ttyUSB1"), in family order and numerically within a
// family. `ttyClass` is where sysfs lists the tty devices.
std::vector<std::string> findSerialPorts(const std::filesystem::path& ttyClass = "/sys/class/tty");

} // namespace tessaro
