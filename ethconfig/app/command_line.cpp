/*
 * Turns the program's arguments into option flags or an error text, and supplies the help text.
 * Parsing has no side effects: acting on the flags, printing and exiting are left to the caller.
 */
#include "command_line.h"

#include <string_view>

namespace ethconfig {

std::variant<CommandLine, std::string> parseCommandLine(std::span<char* const> arguments)
{
    CommandLine commandLine;
    // The first element is the program's name and is skipped; an empty span keeps offset 0,
    // because subspan(1) on it would be undefined. Flags may repeat or combine, and the first
    // unknown argument ends the loop with a message, dropping flags already set.
    for (std::string_view argument : arguments.subspan(arguments.empty() ? 0 : 1)) {
        if (argument == "-h" || argument == "--help")
            commandLine.help = true;
        else if (argument == "--version")
            commandLine.version = true;
        else if (argument == "--demo")
            commandLine.demo = true;
        else
            return "unknown argument '" + std::string(argument) + "'";
    }
    return commandLine;
}

std::string usageText()
{
    return "Usage: ethconfig [--demo]\n"
           "Lists the Varnholt Ethernet modules that answer on the local network and changes a\n"
           "module's IP address, netmask, gateway, DHCP use and name, and recovers a module whose\n"
           "address is lost by its MAC address.\n"
           "\n"
           "  --demo      run simulated modules on this computer's loopback interface and search\n"
           "              only them: nothing is sent onto this computer's networks; as root, also\n"
           "              two modules to recover, each behind an interface of its own\n"
           "  -h, --help  show this help and exit\n"
           "  --version   show the program's version and exit\n"
           "\n"
           "Without --demo the search is a UDP broadcast to port 30470 on every network\n"
           "interface; the modules answer by broadcast to the port it came from, so a firewall\n"
           "must let UDP broadcasts in.\n";
}

} // namespace ethconfig
