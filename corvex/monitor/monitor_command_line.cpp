/*
 * Turns the arguments into one checked command, or into the text of the first problem found. A
 * single pass reads each option with its value into drafts for all three modes, so options may
 * come before the mode they belong to. Only after the pass is the combination checked and the
 * chosen draft put into the result. The helpers return an empty optional for success and a message
 * for failure, which the loop hands straight to the caller.
 */
#include "monitor_command_line.h"

#include "parity_names.h"

#include <corvex/baud_codes.h>
#include <corvex/numbered_read.h>

#include <array>
#include <charconv>
#include <string_view>

namespace corvex::monitor {
namespace {

struct ReadKind {
    std::string_view name;
    velkor_type_t type;
};

// These names are also spelled out by hand in parseRead's message and in usage(), so a new row
// needs both texts changed.
constexpr std::array<ReadKind, 4> kReadKinds = {{
    {"coils", COILS},
    {"discrete-inputs", DISCRETE_INPUTS},
    {"holding-registers", HOLDING_REGISTERS},
    {"input-registers", INPUT_REGISTERS},
}};

// Accepts only text that is a number from end to end: "12x" stops before the x and fails, as do an
// empty text, a leading space and a plus sign. The target type sets the range, so 300 does not fit
// the 8-bit slave ID and is refused, not wrapped. With the unsigned types used here a minus sign
// fails too.
template <class Number>
bool parseNumber(std::string_view text, Number& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The rate may already be overwritten when this fails, for example with 1234, which is a number
// but no listed rate; the caller gives up on any message, so the value is not used.
std::optional<std::string> parseRate(std::string_view text, uint32_t& rate)
{
    if (!parseNumber(text, rate) || !baudCodeOfRate(rate))
        return "\"" + std::string(text) + "\" is not a rate of the baud list (1200 to 921600)";
    return std::nullopt;
}

std::optional<std::string> parseParity(std::string_view text, PortParity& parity)
{
    const std::optional<PortParity> named = scan::parityOfName(text);
    if (!named)
        return "\"" + std::string(text) + "\" is not a parity: give none, even or odd";
    parity = *named;
    return std::nullopt;
}

// KIND:FIRST or KIND:FIRST-LAST, numbers from 1 to 65536, no more items than one read takes.
std::optional<std::string> parseRead(std::string_view text, DriveCommand& drive)
{
    // Without a colon the name is the whole text. That case must be turned away before the range
    // is cut out, because adding 1 to npos wraps to 0 and would take the name for the range.
    const size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    const ReadKind* kind = nullptr;
    for (const ReadKind& candidate : kReadKinds)
        if (candidate.name == name)
            kind = &candidate;
    const std::string quoted = "\"" + std::string(text) + "\"";
    const std::string bad = quoted + " is not a read: give KIND:FIRST or KIND:FIRST-LAST, numbers from 1 to " +
                            std::to_string(kLastItemNumber) +
                            " (KIND: coils, discrete-inputs, holding-registers, input-registers)";
    if (kind == nullptr || colon == std::string_view::npos)
        return bad;
    const std::string_view range = text.substr(colon + 1);
    // With "coils:7" there is no dash, so first and last are both read from "7" and the count is
    // 1. With "coils:5-" the part after the dash is empty and fails, and "coils:1-2-3" fails
    // because "2-3" is not a number.
    const size_t dash = range.find('-');
    uint32_t first = 0;
    uint32_t last = 0;
    if (!parseNumber(range.substr(0, dash), first) ||
        !parseNumber(dash == std::string_view::npos ? range : range.substr(dash + 1), last) || first == 0 ||
        last < first || last > kLastItemNumber)
        return bad;
    // Both ends are included: 11-20 gives 10 items. The count stays 32 bits wide until the limit
    // is checked, since 1-65536 gives 65536, which would become 0 in the 16-bit field.
    const uint32_t count = last - first + 1;
    if (count > maxReadCount(kind->type))
        return quoted + " asks for " + std::to_string(count) + " " + std::string(kind->name) +
               ": one read takes at most " + std::to_string(maxReadCount(kind->type));
    // The draft is written only once every check has passed.
    drive.readType = kind->type;
    drive.first = first;
    drive.count = static_cast<uint16_t>(count);
    return std::nullopt;
}

} // namespace

std::variant<MonitorCommand, std::string> parseCommandLine(std::span<const std::string> arguments)
{
    // Until the loop ends, command.what only marks which mode was chosen; the values gather in the
    // drafts below and replace the mark at the end.
    MonitorCommand command;
    ListenCommand listen;
    DriveCommand drive;
    GatewayCommand gateway;
    bool socketGiven = false;
    std::optional<uint32_t> rate;
    std::optional<PortParity> parity;
    // Set by options that make sense only for a driven link, so that the other modes can refuse
    // them wherever they stood.
    bool driveOnly = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Returns at once, so later arguments are not looked at, while a mistake in an earlier one
        // has already been reported.
        if (option == "--help" || option == "-h") {
            command.help = true;
            return command;
        }
        if (option == "--version") {
            command.version = true;
            return command;
        }
        // Flags without a value are handled before the check for a following argument, so they may
        // stand last.
        if (option == "--json") {
            command.json = true;
            continue;
        }
        if (i + 1 >= arguments.size())
            return option.starts_with("-") ? option + " needs a value (see --help)"
                                           : "unexpected \"" + option + "\" (see --help)";
        // The next argument is the value whatever it looks like: "--listen --json" names a port
        // "--json". Stepping i here keeps the loop from reading the value as an option.
        const std::string& value = arguments[++i];
        std::optional<std::string> error;
        if (option == "--listen" || option == "--drive" || option == "--gateway") {
            // A second mode is refused even if it repeats the first. Other options may be
            // repeated, and the last value counts.
            if (!std::holds_alternative<std::monostate>(command.what))
                return "give one of --listen, --drive and --gateway";
            if (option == "--listen") {
                listen.port = value;
                command.what = ListenCommand{};
            } else if (option == "--drive") {
                drive.connection = value;
                command.what = DriveCommand{};
            } else {
                if (value.empty())
                    return "--gateway needs the name of a line of the gateway";
                gateway.line = value;
                command.what = GatewayCommand{};
            }
        } else if (option == "--socket") {
            if (value.empty())
                return "--socket needs the path of the gateway's status socket";
            socketGiven = true;
            gateway.socket = value;
        } else if (option == "--rate") {
            // Engaging the optional records that the option was given, which the checks after the
            // loop need, and provides the storage to parse into.
            rate.emplace();
            error = parseRate(value, *rate);
        } else if (option == "--parity") {
            parity.emplace();
            error = parseParity(value, *parity);
        } else if (option == "--slave") {
            driveOnly = true;
            // Modbus addresses single modules as 1 to 247; 0 is the broadcast address, which no
            // module answers.
            if (!parseNumber(value, drive.slave) || drive.slave < 1 || drive.slave > 247)
                error = "\"" + value + "\" is not a slave ID (1 to 247)";
        } else if (option == "--read") {
            driveOnly = true;
            error = parseRead(value, drive);
        } else if (option == "--rounds") {
            driveOnly = true;
            if (!parseNumber(value, drive.rounds))
                error = "\"" + value + "\" is not a number of rounds (0: until interrupted)";
        } else if (option == "--interval") {
            driveOnly = true;
            unsigned milliseconds = 0;
            // Zero is refused here, though it is a valid number of rounds, because rounds without
            // a pause would follow each other at once.
            if (!parseNumber(value, milliseconds) || milliseconds == 0)
                error = "\"" + value + "\" is not an interval in milliseconds";
            drive.interval = std::chrono::milliseconds(milliseconds);
        } else {
            return "unknown option \"" + option + "\" (see --help)";
        }
        if (error)
            return *error;
    }
    if (std::holds_alternative<std::monostate>(command.what))
        return "give --listen PORT, --drive CONNECTION or --gateway LINE (see --help)";
    // The socket path has a default, so only this flag shows whether the user gave one.
    if (socketGiven && !std::holds_alternative<GatewayCommand>(command.what))
        return "--socket goes with --gateway alone";
    // Rate and parity are refused as well as the drive options, so that nobody believes they
    // changed the gateway's line.
    if (std::holds_alternative<GatewayCommand>(command.what)) {
        if (driveOnly || rate || parity)
            return "the gateway knows its line's settings: --gateway takes only --socket and --json";
        command.what = gateway;
    } else if (std::holds_alternative<ListenCommand>(command.what)) {
        if (driveOnly)
            return "--slave, --read, --rounds and --interval drive a link: they do not go with --listen";
        // Options not given leave the defaults of ListenCommand in place: a listener must set the
        // port to something definite.
        listen.rate = rate.value_or(listen.rate);
        listen.parity = parity.value_or(listen.parity);
        command.what = listen;
    } else {
        // Handed over even when empty: for a driven link that means the port keeps its own
        // setting, so no default is filled in.
        drive.rate = rate;
        drive.parity = parity;
        command.what = drive;
    }
    return command;
}

// The defaults, limits and exit statuses are written out here by hand. They repeat the initial
// values in the command structs, the checks above and the constants in main.cpp, and must be
// changed along with them.
std::string usage()
{
    return "Usage: corvex-monitor --listen PORT [--rate RATE] [--parity PARITY] [--json]\n"
           "       corvex-monitor --drive CONNECTION [--slave ID] [--read KIND:FIRST[-LAST]]\n"
           "                      [--rate RATE] [--parity PARITY] [--rounds N] [--interval MS] [--json]\n"
           "       corvex-monitor --gateway LINE [--socket PATH] [--json]\n"
           "Prints every frame on a Modbus line with what it means: each request, and each reply with\n"
           "its outcome (answer, exception, time-out, bad CRC, wrong unit).\n"
           "\n"
           "  --listen PORT        listen to a serial line that another master drives; nothing is\n"
           "                       ever sent on it (ttyUSB0, /dev/ttyS1, COM3)\n"
           "  --drive CONNECTION   open the link itself and watch its own exchanges\n"
           "                       (varnholt_rtu://PORT or varnholt_tcp://ADDRESS[:PORT])\n"
           "  --gateway LINE       watch a line that corvex-gateway drives, through its status socket\n"
           "  --socket PATH        the gateway's status socket (default /run/corvex-gateway/status)\n"
           "  --rate RATE          the serial line's rate, 1200 to 921600 (listening: 9600)\n"
           "  --parity PARITY      none, even or odd (listening: none)\n"
           "  --slave ID           the module the driven link asks, 1 to 247 (default 1)\n"
           "  --read KIND:FIRST[-LAST]\n"
           "                       what each round reads: coils, discrete-inputs, holding-registers or\n"
           "                       input-registers, numbered from 1 to 65536, at most 2000 coils or\n"
           "                       inputs and 125 registers (default: module information)\n"
           "  --rounds N           rounds of the driven link, 0 until interrupted (default 1)\n"
           "  --interval MS        milliseconds between rounds (default 1000)\n"
           "  --json               one JSON object a line instead of text\n"
           "  --help               show this text\n"
           "  --version            show the program's version\n"
           "\n"
           "Exit status: 0 when done or interrupted, 2 for a wrong command line, 3 when the port or\n"
           "link cannot be opened or fails, or the gateway cannot be reached or has no such line.\n";
}

} // namespace corvex::monitor
