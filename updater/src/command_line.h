#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "console.h"
#include "edition.h"
#include "run_settings.h"

namespace varnholt::updater {

struct CommandLineError {
    std::string message;
};

inline constexpr unsigned kMinBaudRate = 300;
inline constexpr unsigned kMaxBaudRate = 115200;
inline constexpr unsigned kMaxBaudRateWithKind = 230600;
inline constexpr std::size_t kMaxIpAddressText = 15;

// Reads the arguments after the program name. Prints "IPaddress=%s" as soon as the
// TCP form's address is taken, before the rest is checked, as the module tools always have.
std::variant<RunSettings, CommandLineError> parseCommandLine(const Edition& edition,
                                                             std::span<const std::string_view> args,
                                                             const Console& console);

// The device a serial port number stands for: port n is /dev/ttyS(n-1).
std::string serialDeviceForPort(unsigned comPort);

// Decimal text read as the classic text-to-integer conversion does: leading blanks,
// an optional sign, digits up to the first other character, 0 without digits.
long decimalValue(std::string_view text);

}  // namespace varnholt::updater
