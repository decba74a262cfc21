// The serial ports of this machine that can carry a module line: USB serial adapters
// (ttyUSB*), CDC-ACM devices (ttyACM*), the on-board UARTs of ARM boards (ttyAMA*) and the
// on-board ports (ttyS*) that have a UART behind them. Most ttyS nodes exist whether or not a UART does; listing those would offer
// ports that can never answer.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// Names as /dev knows them ("ttyS0", "ttyUSB1"), in family order and numerically within a
// family. `ttyClass` is where sysfs lists the tty devices.
std::vector<std::string> findSerialPorts(const std::filesystem::path& ttyClass = "/sys/class/tty");

// The names udev gives USB serial adapters after what they are ("/dev/serial/by-id/usb-FTDI_
// FT232R_USB_UART_A50285BI-if00-port0"): they stay the same whatever order adapters are
// plugged in, where ttyUSB numbers do not. Full paths, sorted; none without adapters.
std::vector<std::string> findStablePortNames(const std::filesystem::path& byId = "/dev/serial/by-id");

} // namespace tessaro
