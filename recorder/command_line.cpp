/*
 * Turns the arguments into a RecordCommand in one pass from left to right and stops at the first
 * mistake, whose message is returned as the string of the variant. A module argument is split into
 * link, slave ID and points by small parsers working on views of the text, and is then compared
 * with the modules accepted before it. Conditions that involve several options wait until the pass
 * is over, so the options may come in any order. The texts made by LinkChoice serve for messages,
 * for naming the link in the record and for opening it.
 */
#include "command_line.h"

#include <corvex/baud_codes.h>
#include <corvex/serial_device_path.h>
#include <parity_names.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace recorder {
namespace {

using namespace std::chrono_literals;

// Applies to --period alone; a --duration may be shorter.
constexpr std::chrono::milliseconds kShortestPeriod = 10ms;
// The bound of 366 days holds for --period as well, since both options go through parseDuration.
// It also keeps the count of milliseconds, at most 31622400000, well inside int64_t.
constexpr std::chrono::milliseconds kLongestDuration = std::chrono::hours(24 * 366);
// The highest number a point may carry. It is tested before a range is expanded, so di1-2000000000
// is refused without building a list.
constexpr int kMostPointsOfAKind = 256;

// The number must fill the whole text: from_chars stops at the first character it can't use, so
// "12x" is caught by comparing the end. Leading spaces and a plus sign are refused, and a number
// too large for the type is an error, such as 70000 for a uint16_t. The decimal point is a dot in
// any locale. After a failure value may already have been changed.
template <class Number>
bool parseNumber(std::string_view text, Number& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::string inQuotes(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

struct DurationUnit {
    std::string_view suffix;
    std::chrono::milliseconds length;
};

// Longest suffix first, so that "ms" is not read as "s".
constexpr std::array<DurationUnit, 4> kDurationUnits = {{{"min", 60s}, {"ms", 1ms}, {"s", 1s}, {"h", 1h}}};

// 500ms, 2s, 1.5s, 10min, 1h
std::optional<std::chrono::milliseconds> parseDuration(std::string_view text)
{
    // The first suffix that fits decides. If the text before it is no number, the result is empty
    // and no other unit is tried.
    for (const DurationUnit& unit : kDurationUnits) {
        if (!text.ends_with(unit.suffix))
            continue;
        double count = 0;
        // Written as !(count > 0) so that "nan", which from_chars accepts for a double, is refused
        // along with zero and negative counts; "inf" falls to the upper bound. The bound is tested
        // in double because converting a value out of range to int64_t is undefined.
        if (!parseNumber(text.substr(0, text.size() - unit.suffix.size()), count) || !(count > 0) ||
            count * unit.length.count() > static_cast<double>(kLongestDuration.count()))
            return std::nullopt;
        // Adding a half before the cut rounds to the nearest millisecond: 2.6ms becomes 3.1 and
        // then 3, and 1.5s becomes 1500.5 and then 1500.
        return std::chrono::milliseconds(static_cast<int64_t>(count * unit.length.count() + 0.5));
    }
    // A number without a unit, such as 500, ends here.
    return std::nullopt;
}

// The single letters must be capitals; other text is left to parityOfName. An empty result is no
// error yet, as it tells parseSerialLink that the piece is something other than a parity.
std::optional<corvex::PortParity> parseParity(std::string_view text)
{
    if (text == "N")
        return corvex::PortParity::None;
    if (text == "E")
        return corvex::PortParity::Even;
    if (text == "O")
        return corvex::PortParity::Odd;
    return corvex::scan::parityOfName(text);
}

// PORT[:RATE[:PARITY]], read from the right so that a port path may hold colons itself.
std::variant<LinkChoice, std::string> parseSerialLink(std::string_view text)
{
    LinkChoice link;
    std::string_view port = text;
    size_t colon = port.rfind(':');
    if (colon != std::string_view::npos) {
        // The parity is cut off only if the last piece is one, so the rate may be left out:
        // ttyUSB0:even gives even parity at the default 9600. For ttyUSB0:19200:even the search
        // then finds the colon before 19200.
        if (std::optional<corvex::PortParity> parity = parseParity(port.substr(colon + 1))) {
            link.parity = *parity;
            port = port.substr(0, colon);
            colon = port.rfind(':');
        }
    }
    if (colon != std::string_view::npos) {
        const std::string_view rateText = port.substr(colon + 1);
        // Only a piece made of digits counts as a rate; anything else stays part of the port and
        // is judged with it by serialDevicePath. Digits that are not in the baud list are an error
        // and not taken for part of a path.
        if (!rateText.empty() && std::ranges::all_of(rateText, [](char c) { return c >= '0' && c <= '9'; })) {
            if (!parseNumber(rateText, link.rate) || !corvex::baudCodeOfRate(link.rate))
                return inQuotes(rateText) + " is not a rate of the baud list (1200 to 921600)";
            port = port.substr(0, colon);
        }
    }
    std::optional<std::string> path = corvex::serialDevicePath(port);
    if (!path)
        return inQuotes(port) + " is not a serial port name such as ttyUSB0 or /dev/ttyS1";
    // sameLink compares this path and not the name as typed.
    link.where = *path;
    return link;
}

// ADDRESS[:PORT]
std::variant<LinkChoice, std::string> parseTcpLink(std::string_view text)
{
    LinkChoice link;
    // Rate and parity keep their defaults for TCP, so the comparison of the two in addModule can't
    // fail between TCP modules.
    link.tcp = true;
    const size_t colon = text.find(':');
    std::string_view address = text.substr(0, colon);
    // The port is parsed as a uint16_t, so 65536 and above fail in parseNumber; zero needs its own
    // test.
    if (colon != std::string_view::npos &&
        (!parseNumber(text.substr(colon + 1), link.tcpPort) || link.tcpPort == 0))
        return inQuotes(text.substr(colon + 1)) + " is not a TCP port from 1 to 65535";
    std::array<int, 4> octets{};
    size_t at = 0;
    for (size_t i = 0; i < octets.size(); ++i) {
        // The first three numbers end at the next dot and the fourth takes all that is left. In
        // 1.2.3.4.5 the last piece is therefore "4.5", which is not a whole number and is refused.
        const size_t dot = i + 1 < octets.size() ? address.find('.', at) : address.size();
        if (dot == std::string_view::npos || !parseNumber(address.substr(at, dot - at), octets[i]) || octets[i] > 255)
            return inQuotes(address) + " is not a dotted IPv4 address such as 10.0.0.5";
        at = dot + 1;
    }
    link.where = address;
    return link;
}

// ad1,ad2 or di1-8: the names in order, each once.
std::variant<std::vector<std::string>, std::string> parsePoints(std::string_view text)
{
    std::vector<std::string> points;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // The first digit separates kind and number: in di1-8 the kind is "di", the first number
        // "1" and, after the dash, the last number "8".
        const size_t digits = item.find_first_of("0123456789");
        const std::string_view kind = item.substr(0, digits);
        const size_t dash = item.find('-');
        int first = 0;
        int last = 0;
        // At least one letter must come before the digits, and the kind may hold nothing but small
        // letters. Which kinds exist is not checked here. For "di-8" the kind would be "di-", so
        // the item fails at this point and dash - digits below is never computed with the dash in
        // front.
        const bool named = digits != std::string_view::npos && digits > 0 &&
                           std::ranges::all_of(kind, [](char c) { return c >= 'a' && c <= 'z'; });
        // A single point is parsed into both first and last, which makes it a range of one.
        const bool numbered =
            named && (dash == std::string_view::npos
                          ? parseNumber(item.substr(digits), first) && parseNumber(item.substr(digits), last)
                          : parseNumber(item.substr(digits, dash - digits), first) &&
                                parseNumber(item.substr(dash + 1), last));
        // A reversed range such as di8-1 is refused, not turned round.
        if (!numbered || first < 1 || last > kMostPointsOfAKind || first > last)
            return inQuotes(item) + " is not a point such as ad1 or a range such as di1-8";
        for (int number = first; number <= last; ++number) {
            // The name is rebuilt from the number, so ad01 becomes ad1 and is recognised as the
            // same point.
            std::string point = std::string(kind) + std::to_string(number);
            // Overlaps count as duplicates too: di1-8,di3 is refused because of di3.
            if (std::ranges::find(points, point) != points.end())
                return "point " + point + " is given twice";
            points.push_back(std::move(point));
        }
        // An empty item has been refused by now, as in "ad1," or an empty text, so a returned list
        // holds at least one point.
        if (comma == std::string_view::npos)
            return points;
        text.remove_prefix(comma + 1);
    }
}

// LINK@ID=POINTS
std::variant<ModuleChoice, std::string> parseModule(std::string_view text, bool tcp)
{
    // The last @ is used and the = is looked for after it, so a port path may contain either
    // character.
    const size_t at = text.rfind('@');
    const size_t equals = text.find('=', at == std::string_view::npos ? 0 : at);
    if (at == std::string_view::npos || equals == std::string_view::npos)
        return inQuotes(text) + " is not a module: give " + (tcp ? "ADDRESS@ID=POINTS" : "PORT@ID=POINTS") +
               ", for example " + (tcp ? "10.0.0.5@1=di1-8" : "ttyUSB0:9600:none@3=ad1,ad2");
    ModuleChoice module;
    auto link = tcp ? parseTcpLink(text.substr(0, at)) : parseSerialLink(text.substr(0, at));
    if (auto* error = std::get_if<std::string>(&link))
        return *error;
    module.link = std::get<LinkChoice>(link);
    // An empty ID, as in ttyUSB0@=ad1, fails in parseNumber.
    if (!parseNumber(text.substr(at + 1, equals - at - 1), module.slaveId) || module.slaveId < 1 ||
        module.slaveId > 247)
        return inQuotes(text.substr(at + 1, equals - at - 1)) + " is not a slave ID from 1 to 247";
    auto points = parsePoints(text.substr(equals + 1));
    if (auto* error = std::get_if<std::string>(&points))
        return *error;
    module.points = std::get<std::vector<std::string>>(points);
    return module;
}

// Adds the module, or leaves the command as it was and returns the reason.
std::optional<std::string> addModule(RecordCommand& command, ModuleChoice module)
{
    for (const ModuleChoice& other : command.modules) {
        // sameLink leaves out rate and parity, which is what lets the conflict below be found.
        if (!other.link.sameLink(module.link))
            continue;
        if (other.slaveId == module.slaveId)
            return "slave " + std::to_string(module.slaveId) + " on " + module.link.text() +
                   " is given twice; name all its points at once";
        // A line is opened once and set once for all its modules, so they must agree. A rate left
        // out counts as 9600: ttyUSB0:19200@1=ad1 followed by ttyUSB0@2=ad1 is refused, and the
        // rate has to be repeated.
        if (other.link.rate != module.link.rate || other.link.parity != module.link.parity)
            return module.link.text() + " is given with two different rates or parities";
    }
    command.modules.push_back(std::move(module));
    return std::nullopt;
}

// Keep this list in step with the branches of parseCommandLine. The last branch there has no test
// of its own and treats what remains as --rotate, so a name added only here would be read as that.
bool takesValue(const std::string& option)
{
    static constexpr std::array<std::string_view, 7> options = {"--tcp",    "--period", "--duration", "--output",
                                                               "-o",       "--format", "--rotate"};
    return std::ranges::find(options, option) != options.end();
}

} // namespace

std::string LinkChoice::text() const
{
    return tcp ? where + ":" + std::to_string(tcpPort) : where;
}

// Rate and parity are not part of the string; for a serial line they are set on the port after it
// is opened.
std::string LinkChoice::connectionString() const
{
    return tcp ? "varnholt_tcp://" + where + ":" + std::to_string(tcpPort) : "varnholt_rtu://" + where;
}

std::variant<RecordCommand, std::string> parseCommandLine(std::span<const std::string> arguments)
{
    RecordCommand command;
    // Stays empty until --format is given, so that an explicit csv can be told from the default
    // and wins over the file's extension.
    std::optional<record::Format> format;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h" || option == "--version") {
            (option == "--version" ? command.version : command.help) = true;
            // Parsing goes on after --help or --version, so a mistake later in the line is still
            // reported.
            continue;
        }
        // An argument without a leading dash is a serial module; TCP modules come only as the
        // value of --tcp.
        if (!option.starts_with("-")) {
            auto module = parseModule(option, false);
            if (auto* error = std::get_if<std::string>(&module))
                return *error;
            if (std::optional<std::string> error = addModule(command, std::get<ModuleChoice>(module)))
                return *error;
            continue;
        }
        if (!takesValue(option))
            return "unknown option " + inQuotes(option) + " (see --help)";
        if (i + 1 == arguments.size())
            return option + " needs a value (see --help)";
        // The value is taken as it stands, even if it begins with a dash. Moving i on keeps the
        // loop from reading it again as an option. A repeated option replaces the earlier value,
        // while modules add up.
        const std::string& value = arguments[++i];
        if (option == "--tcp") {
            auto module = parseModule(value, true);
            if (auto* error = std::get_if<std::string>(&module))
                return *error;
            if (std::optional<std::string> error = addModule(command, std::get<ModuleChoice>(module)))
                return *error;
        } else if (option == "--period" || option == "--duration") {
            std::optional<std::chrono::milliseconds> duration = parseDuration(value);
            if (!duration || (option == "--period" && *duration < kShortestPeriod))
                return option + " takes a time such as 500ms, 2s or 10min" +
                       (option == "--period" ? " of at least 10ms" : "") + ", not " + inQuotes(value);
            (option == "--period" ? command.period : command.duration.emplace()) = *duration;
        } else if (option == "--output" || option == "-o") {
            // An empty name must not get through, because an empty output means standard output in
            // RecordCommand.
            if (value.empty() || value.ends_with('/'))
                return option + " takes a file name, not " + inQuotes(value);
            command.output = value;
        } else if (option == "--format") {
            if (value != "csv" && value != "jsonl")
                return "--format takes csv or jsonl, not " + inQuotes(value);
            format = value == "csv" ? record::Format::Csv : record::Format::JsonLines;
        } else {
            if (value != "none" && value != "hour" && value != "day")
                return "--rotate takes none, hour or day, not " + inQuotes(value);
            command.rotation = value == "hour"  ? record::Rotation::Hourly
                               : value == "day" ? record::Rotation::Daily
                                                : record::Rotation::None;
        }
    }
    // Comes before the checks below so that --help works without a module.
    if (command.help || command.version)
        return command;
    if (command.modules.empty())
        return "which points of which module? Give one, for example ttyUSB0@3=ad1,ad2 (see --help)";
    if (command.rotation != record::Rotation::None && command.output.empty())
        return "--rotate needs --output: standard output is one stream";
    // Order of precedence: --format, then the extension, then CSV. The extension must be in small
    // letters, and standard output, having no name, gets CSV.
    command.format = format ? *format
                     : command.output.ends_with(".jsonl") || command.output.ends_with(".json")
                         ? record::Format::JsonLines
                         : record::Format::Csv;
    return command;
}

// The defaults and limits are typed out in this text, so a change to those in LinkChoice or
// RecordCommand, or to the exit statuses in main.cpp, has to be made here as well.
std::string usage()
{
    return "Usage: corvex-record [OPTIONS] MODULE... [--tcp MODULE]...\n"
           "Records chosen points of Varnholt modules at a period, one line for each reading, with\n"
           "its time in UTC and in local time, its raw value and its value in the point's unit.\n"
           "\n"
           "A MODULE on a serial line is PORT[:RATE[:PARITY]]@ID=POINTS, for example\n"
           "ttyUSB0:19200:even@3=ad1,ad2 (9600 baud and parity none unless given; PARITY is none,\n"
           "even, odd or N, E, O). A module over Modbus TCP follows --tcp: ADDRESS[:PORT]@ID=POINTS,\n"
           "for example --tcp 10.0.0.5@1=di1-8 (port 502 unless given). POINTS are comma-separated\n"
           "point names, a range such as di1-8 for di1 to di8: ad (A/D channels), di (digital\n"
           "inputs), do (digital outputs), da (D/A outputs), ma (4-20 mA outputs). Several modules\n"
           "may share a line; they are read one after the other.\n"
           "\n"
           "  --period TIME      how often to read, such as 500ms, 2s or 1min (default: 1s)\n"
           "  --duration TIME    stop after this time (default: until Ctrl+C or SIGTERM)\n"
           "  -o, --output FILE  write to FILE, appending to a record already there\n"
           "                     (default: standard output)\n"
           "  --rotate WHEN      none, hour or day: a new file each local hour or day, named\n"
           "                     FILE with the period before its extension: trend-2026-12-15T09.csv\n"
           "  --format FORMAT    csv or jsonl (default: jsonl for a FILE ending in .jsonl or .json,\n"
           "                     otherwise csv)\n"
           "  --help             show this text and exit\n"
           "  --version          show the program's version and exit\n"
           "\n"
           "A module that does not answer is recorded as a gap, a line with status gap and the\n"
           "reason, and recording goes on when it answers again. On a terminal the samples written\n"
           "and the last values are shown on the error stream. Ctrl+C or SIGTERM ends the recording\n"
           "after the reading in progress, with every line of the file whole.\n"
           "\n"
           "Exit status: 0 when the recording ended as asked, 1 when the output could not be\n"
           "written (the message says why), 2 when the command line is wrong, 3 when a link\n"
           "cannot be opened or a module does not answer at the start.\n";
}

} // namespace recorder
