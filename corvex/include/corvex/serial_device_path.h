// Where a serial port name lives: the one rule every program of the suite names ports by.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvex {

// The device path of a serial port name: "COMn" (either case) is /dev/ttyS(n-1), a name
// with a slash is a path, any other name lies in /dev. Nothing for an empty or unusable name.
std::optional<std::string> serialDevicePath(std::string_view portName);

} // namespace corvex
