/*
 * Turns the program's arguments into a CommandLine and holds the help text. Parsing only records
 * what was asked and stops at the first argument it cannot accept, returning an error in place of
 * a partly filled result. Acting on the flags, and deciding which one wins when several are given,
 * is left to the caller.
 */
#include "command_line.h"

#include <string_view>

namespace serialmode {

Result<CommandLine> parseCommandLine(std::span<char* const> arguments)
{
    CommandLine commandLine;
    // The first element is the program's own name and is skipped. An empty span has none, and
    // subspan(1) on it would be undefined behaviour.
    for (std::string_view argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
        // The known options are compared before the test for a leading "-", so that test meets
        // only unknown ones; a bare "-" is refused there too. Whatever remains is a port name, and
        // a second one is an error even when it repeats the first.
        if (argument == "-h" || argument == "--help")
            commandLine.help = true;
        else if (argument == "--list")
            commandLine.list = true;
        else if (argument == "--version")
            commandLine.version = true;
        else if (argument == "--demo")
            commandLine.demo = true;
        else if (argument.starts_with("-"))
            return Error{ErrorKind::badData, "unknown option '" + std::string(argument) + "'"};
        else if (commandLine.port)
            return Error{ErrorKind::badData, "name one port only, not '" + *commandLine.port + "' and '" +
                                                 std::string(argument) + "'"};
        else
            commandLine.port = std::string(argument);
    }
    return commandLine;
}

std::string usageText()
{
    return "Usage: serialmode [--list] [--demo] [PORT]\n"
           "Shows the \"Interface Settings\" of a Varnholt USB-to-serial adapter port and stores\n"
           "the chosen interface (RS-232, RS-422 or RS-485) in the adapter when the window is\n"
           "closed with OK.\n"
           "\n"
           "  PORT      the port to set: its serial number with the port letter (AB123456B),\n"
           "            or its tty (ttyUSB1, /dev/ttyUSB1); when left out, the only attached port,\n"
           "            or a window to choose among several\n"
           "  --list    list the attached adapter ports and exit\n"
           "  --demo    work on a simulated two-port adapter instead of USB\n"
           "  -h, --help  show this help and exit\n"
           "  --version   show the program's version and exit\n"
           "\n"
           "Close every program that uses the port before changing its settings.\n";
}

}  // namespace serialmode
