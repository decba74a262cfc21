/*
 * Turns the arguments after the program name into RunSettings, or into a CommandLineError with a
 * text for the user. parseCommandLine picks the form by the number of arguments alone: three mean
 * TCP, four mean serial, and five mean serial with a kind where the edition has that form. Both
 * parsers then expect their options at fixed positions, and the first bad one ends the parse.
 * Devices, addresses and file names are passed on as text; nothing is opened here.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace varnholt::updater {

namespace {

// Holds the digits only; the "x" after them is compared separately because it may be in either
// case.
constexpr std::string_view kKindMarker = "918";

// std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F can
// be, hence the cast.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// An option argument is "/", its letter in either case and "=". An argument that does
// not begin with "/" and the letter is not this option at all; one that does but lacks
// the "=" is malformed.
struct OptionArgument {
    enum class Kind { Absent, Malformed, Present } kind;
    // Views into the argument itself and is filled only for Present, where it may still be empty,
    // as for "/c=".
    std::string_view value;
};

// `letter` must be lower case, since only the argument's letter is folded. For 'c', "/C=3" is
// Present with "3", "/c3" is Malformed and "c=3" is Absent.
OptionArgument examineOption(std::string_view arg, char letter) {
    if (arg.size() < 2 || arg[0] != '/' || lower(arg[1]) != letter) {
        return {OptionArgument::Kind::Absent, {}};
    }
    if (arg.size() < 3 || arg[2] != '=') {
        return {OptionArgument::Kind::Malformed, {}};
    }
    return {OptionArgument::Kind::Present, arg.substr(3)};
}

std::string malformedMessage(char letter) {
    return std::string("option /") + letter + " needs \"=\" and a value, as in /" + letter + "=value";
}

// `position` counts from 1 as the user does, so args[1] is reported as argument 2.
std::string missingMessage(char letter, int position) {
    return "argument " + std::to_string(position) + " must be the /" + std::string(1, letter) + "= option";
}

// Reads a numbered option that must lie in [low, high]; `name` says what it is in messages.
std::variant<long, CommandLineError> rangedOption(std::string_view arg, char letter, int position,
                                                  long low, long high, std::string_view name) {
    const OptionArgument option = examineOption(arg, letter);
    if (option.kind == OptionArgument::Kind::Absent) return CommandLineError{missingMessage(letter, position)};
    if (option.kind == OptionArgument::Kind::Malformed) return CommandLineError{malformedMessage(letter)};
    // Text without digits reads as 0. Both ranges used here start higher, at 300 and at 1, so it
    // is reported as out of range.
    const long value = decimalValue(option.value);
    if (value < low || value > high) {
        return CommandLineError{std::string(name) + " \"" + std::string(option.value) + "\" is outside " +
                                std::to_string(low) + " to " + std::to_string(high)};
    }
    return value;
}

// Needs four arguments, or five when `withKind` is set; parseCommandLine sees to that, and the
// indexing relies on it.
std::variant<RunSettings, CommandLineError> parseSerial(std::span<const std::string_view> args,
                                                        bool withKind) {
    RunSettings settings;

    const OptionArgument port = examineOption(args[0], 'c');
    if (port.kind == OptionArgument::Kind::Absent) return CommandLineError{missingMessage('c', 1)};
    if (port.kind == OptionArgument::Kind::Malformed) return CommandLineError{malformedMessage('c')};
    // A value such as "/dev/ttyUSB0" is taken as the device itself, and comPort keeps its initial
    // value.
    if (port.value.starts_with('/')) {
        settings.serialDevice = std::string(port.value);
    } else {
        const long number = decimalValue(port.value);
        if (number < 1 || number > 255) {
            return CommandLineError{"COM port \"" + std::string(port.value) +
                                    "\" is outside 1 to 255 and is not a device path"};
        }
        settings.comPort = static_cast<unsigned>(number);
        settings.serialDevice = serialDeviceForPort(settings.comPort);
    }

    // The higher limit depends on the five-argument form, not on whether a /t= option is then
    // found in it.
    const long maxBaud = withKind ? kMaxBaudRateWithKind : kMaxBaudRate;
    const auto baud = rangedOption(args[1], 'b', 2, kMinBaudRate, maxBaud, "baud rate");
    if (const auto* error = std::get_if<CommandLineError>(&baud)) return *error;
    settings.baudRate = static_cast<unsigned>(std::get<long>(baud));

    const auto address = rangedOption(args[2], 'a', 3, 1, 247, "Modbus address");
    if (const auto* error = std::get_if<CommandLineError>(&address)) return *error;
    settings.modbusAddress = static_cast<std::uint8_t>(std::get<long>(address));

    std::size_t fileIndex = 3;
    if (withKind) {
        // Absent is no error here: the argument is then taken as the file name, because fileIndex
        // stays at 3. Present moves the file name to args[4], whatever the value was.
        const OptionArgument kind = examineOption(args[3], 't');
        if (kind.kind == OptionArgument::Kind::Malformed) return CommandLineError{malformedMessage('t')};
        if (kind.kind == OptionArgument::Kind::Present) {
            // Only the four characters after "=" count, so "918x2" is a 918x as well.
            const std::string_view value = kind.value;
            // The length test comes first because value[3] is read last. "918X" matches; a value
            // that does not match leaves the layout as it was.
            if (value.size() >= 4 && value.substr(0, 3) == kKindMarker && lower(value[3]) == 'x') {
                settings.layout = Layout::Model918x;
            }
            fileIndex = 4;
        }
    }
    settings.firmwareFile = std::string(args[fileIndex]);
    return settings;
}

std::variant<RunSettings, CommandLineError> parseTcp(std::span<const std::string_view> args,
                                                     const Console& console) {
    RunSettings settings;
    const OptionArgument ip = examineOption(args[0], 'i');
    // Unlike the serial options, a missing and a malformed /i= share one message.
    if (ip.kind != OptionArgument::Kind::Present) {
        return CommandLineError{"argument 1 of the TCP form must be the /i= option"};
    }
    if (ip.value.size() > kMaxIpAddressText) {
        return CommandLineError{"IP address \"" + std::string(ip.value) + "\" is longer than " +
                                std::to_string(kMaxIpAddressText) + " characters"};
    }
    settings.ipAddressText = std::string(ip.value);
    console.out(formatText("IPaddress=%s", settings.ipAddressText.c_str()));

    const auto address = rangedOption(args[1], 'a', 2, 1, 247, "Modbus address");
    if (const auto* error = std::get_if<CommandLineError>(&address)) return *error;
    settings.modbusAddress = static_cast<std::uint8_t>(std::get<long>(address));
    settings.firmwareFile = std::string(args[2]);
    return settings;
}

}  // namespace

long decimalValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Saturates instead of overflowing: any such value is far outside every range.
    constexpr long kCeiling = std::numeric_limits<int>::max();
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // The value before each step is at most 2147483647, so ten times that plus a digit still
        // fits a 64-bit long before std::min cuts it back.
        value = std::min(kCeiling, value * 10 + (text[i] - '0'));
    }
    return negative ? -value : value;
}

// `comPort` must be at least 1: the subtraction is unsigned, and 0 would wrap to a huge number.
// parseSerial rejects 0 beforehand.
std::string serialDeviceForPort(unsigned comPort) {
    return "/dev/ttyS" + std::to_string(comPort - 1);
}

std::variant<RunSettings, CommandLineError> parseCommandLine(const Edition& edition,
                                                             std::span<const std::string_view> args,
                                                             const Console& console) {
    switch (args.size()) {
        case 3:
            return parseTcp(args, console);
        case 4:
            return parseSerial(args, false);
        case 5:
            // An edition without this form falls through to the count error below, whose text then
            // offers only 3 or 4.
            if (edition.hasKindForm) return parseSerial(args, true);
            break;
        default:
            break;
    }
    return CommandLineError{"expected " + std::string(edition.hasKindForm ? "3, 4 or 5" : "3 or 4") +
                            " arguments, got " + std::to_string(args.size())};
}

}  // namespace varnholt::updater
