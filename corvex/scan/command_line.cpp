/*
 * Turns the program's arguments into a ScanCommand, or into one sentence that says why they make
 * none. parseCommandLine walks the arguments once from left to right and hands the values of
 * --rates, --parity and --ids to helpers that answer with either a result or an error text. The
 * first error ends the walk, so the caller sees one complaint at a time. Options that are not
 * given keep the defaults ScanCommand starts with.
 */
#include "command_line.h"

#include "parity_names.h"

#include <corvex/baud_codes.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace corvex::scan {
namespace {

// The number must fill the whole text, so "9600x", " 9600" and "" all fail. A minus sign is read
// only when Number is signed: "-5" parses as an int, which is why callers that use int check the
// lower bound themselves. The value is to be used only after a true result.
template <class Number>
bool parseNumber(std::string_view text, Number& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Each comma-separated item through parseItem, none twice.
template <class Item, class Parse>
std::variant<std::vector<Item>, std::string> parseList(std::string_view text, Parse parseItem)
{
    std::vector<Item> items;
    while (true) {
        // On the last item find gives npos, and substr(0, npos) is then all that is left.
        // "9600,19200" thus gives "9600" on the first turn and "19200" on the second.
        const size_t comma = text.find(',');
        std::variant<Item, std::string> item = parseItem(text.substr(0, comma));
        if (const auto* error = std::get_if<std::string>(&item))
            return *error;
        // Parsed values are compared, not their spelling, so "9600,09600" is refused as a repeat
        // too.
        if (std::ranges::find(items, std::get<Item>(item)) != items.end())
            return "\"" + std::string(text.substr(0, comma)) + "\" is given twice";
        items.push_back(std::get<Item>(item));
        // Tested only after the item is stored, so the last one is kept and a returned list has at
        // least one item. A trailing comma leaves an empty item for the next turn, which parseItem
        // then judges: both parsers used here refuse it.
        if (comma == std::string_view::npos)
            return items;
        text.remove_prefix(comma + 1);
    }
}

std::variant<uint32_t, std::string> parseRate(std::string_view text)
{
    uint32_t rate = 0;
    // Being a number is not enough: the rate must also have a code in the baud list, so a
    // well-formed 9601 gets the same message as a word.
    if (!parseNumber(text, rate) || !baudCodeOfRate(rate))
        return "\"" + std::string(text) + "\" is not a rate of the baud list (1200 to 921600, see --help)";
    return rate;
}

std::variant<PortParity, std::string> parseParity(std::string_view text)
{
    if (std::optional<PortParity> parity = parityOfName(text))
        return *parity;
    return "\"" + std::string(text) + "\" is not a parity: give none, even or odd";
}

// Writes the two IDs into options only when the whole text is good, and gives back the error text
// otherwise; nothing returned means success.
std::optional<std::string> parseIds(std::string_view text, SweepOptions& options)
{
    const size_t dash = text.find('-');
    int first = 0;
    int last = 0;
    // Without a dash the same text is read into both ends, so "5" becomes 5-5. With one, the text
    // is split at the first dash: "10-20" gives 10 and 20, while "-5", "10-" and "1-5-7" fail
    // because one side is empty or not wholly a number.
    const bool parsed = dash == std::string_view::npos
                            ? parseNumber(text, first) && parseNumber(text, last)
                            : parseNumber(text.substr(0, dash), first) && parseNumber(text.substr(dash + 1), last);
    // The order of the ends is checked along with the limits, so "20-10" is refused. These bounds
    // are also what lets the casts below fit a uint8_t.
    if (!parsed || first < 1 || last > 247 || first > last)
        return "\"" + std::string(text) + "\" is not a slave ID or a range FIRST-LAST within 1-247";
    options.firstSlaveId = static_cast<uint8_t>(first);
    options.lastSlaveId = static_cast<uint8_t>(last);
    return std::nullopt;
}

} // namespace

std::variant<ScanCommand, std::string> parseCommandLine(std::span<const std::string> arguments)
{
    ScanCommand command;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            // The walk goes on after --help, so a wrong argument later in the line still wins and
            // is reported instead of the help text.
            command.help = true;
            continue;
        }
        if (option == "--version") {
            command.version = true;
            continue;
        }
        if (option == "--json") {
            command.json = true;
            continue;
        }
        if (option == "--first") {
            command.options.stopAtFirst = true;
            continue;
        }
        // Anything without a leading dash is the port, wherever it stands among the options. A
        // lone "-" counts as an option and ends up as an unknown one.
        if (!option.starts_with("-")) {
            if (!command.port.empty())
                return "one port at a time: \"" + command.port + "\" and \"" + option + "\" are given";
            command.port = option;
            continue;
        }
        // Checked before a value is looked for, so a misspelt option at the end of the line is
        // called unknown and not told that it lacks a value. It also leaves --turnaround as the
        // one option the final else below can meet; a new option with a value needs a place in
        // both.
        if (option != "--rates" && option != "--parity" && option != "--ids" && option != "--turnaround")
            return "unknown option \"" + option + "\" (see --help)";
        if (i + 1 == arguments.size())
            return option + " needs a value (see --help)";
        // Moves i past the value, so that the next turn does not take it for a port. The value may
        // begin with a dash: in "--rates --json" the text "--json" is taken as the list and
        // refused by parseRate.
        const std::string& value = arguments[++i];
        if (option == "--rates") {
            auto rates = parseList<uint32_t>(value, parseRate);
            if (const auto* error = std::get_if<std::string>(&rates))
                return *error;
            // The list is replaced, not added to: when --rates is given twice, the later one
            // counts.
            command.options.rates = std::get<std::vector<uint32_t>>(rates);
        } else if (option == "--parity") {
            auto parities = parseList<PortParity>(value, parseParity);
            if (const auto* error = std::get_if<std::string>(&parities))
                return *error;
            command.options.parities = std::get<std::vector<PortParity>>(parities);
        } else if (option == "--ids") {
            if (std::optional<std::string> error = parseIds(value, command.options))
                return *error;
        } else {
            int milliseconds = 0;
            // The order matters: milliseconds is compared only once parsing has succeeded. Zero
            // and negative numbers parse as int and are turned away by the lower bound.
            if (!parseNumber(std::string_view(value), milliseconds) || milliseconds < 1 ||
                milliseconds > kLongestSweepTurnaround.count())
                return "--turnaround takes milliseconds from 1 to " + std::to_string(kLongestSweepTurnaround.count()) +
                       ", not \"" + value + "\"";
            command.options.turnaround = std::chrono::milliseconds(milliseconds);
        }
    }
    // Asked only after all arguments are read, since the port may come last. Help and version need
    // no port.
    if (command.port.empty() && !command.help && !command.version)
        return "which port? Give one, for example ttyUSB0 (see --help)";
    return command;
}

// The text is fixed, so the defaults and exit statuses in it have to be changed by hand along with
// the sweep's defaults and the constants in main.cpp.
std::string usage()
{
    return "Usage: corvex-scan [OPTIONS] PORT\n"
           "Finds the Varnholt modules on a serial line whatever their rate, parity and slave ID,\n"
           "by asking each slave ID at each rate and parity for its module information.\n"
           "\n"
           "PORT is ttyUSB0, /dev/ttyS1 or COM3 (/dev/ttyS2), as the other programs take it.\n"
           "\n"
           "  --rates LIST       rates to try, comma-separated (default: all 13 of the baud list,\n"
           "                     most common first: 9600,19200,38400,57600,115200,4800,2400,1200,\n"
           "                     14400,28800,230400,460800,921600)\n"
           "  --parity LIST      parities to try: none, even, odd (default: all three)\n"
           "  --ids FIRST-LAST   slave IDs to try (default: 1-247), or a single ID\n"
           "  --first            stop at the first module found\n"
           "  --turnaround MS    how long a module may take to begin its reply (default: 20)\n"
           "  --json             one JSON object a line for each module found, and a last one\n"
           "                     that sums the sweep up\n"
           "  --help             show this text and exit\n"
           "  --version          show the program's version and exit\n"
           "\n"
           "Each module is printed as soon as it answers, at the rate and parity it says it uses;\n"
           "on a line that answers at every rate it is printed once, and the end names the rates\n"
           "it answered at. On a terminal the progress and the\n"
           "time left are shown on the error stream; Ctrl+C ends the sweep after the probe in\n"
           "progress. The port's own settings are put back at the end.\n"
           "\n"
           "Exit status: 0 when a module was found, 1 when none was, 2 when the command line is\n"
           "wrong, 3 when the port cannot be opened or fails, 130 when interrupted.\n";
}

} // namespace corvex::scan
