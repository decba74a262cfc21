/*
 * Turns the program's arguments into a CommandLine, or into an error text at the first one it does
 * not accept, and supplies the help text. Nothing is printed or acted on here: --help and
 * --version only set flags, and arguments after them are still checked.
 */
#include "command_line.h"

namespace gateway {

std::variant<CommandLine, std::string> parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine command;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--help" || argument == "-h")
            command.help = true;
        else if (argument == "--version")
            command.version = true;
        else if (argument == "--config" || argument == "--check") {
            // With --config or --check as the last argument there is no file after it, and ++index
            // below would read past the end.
            if (index + 1 == arguments.size())
                return argument + " needs a file";
            command.configFile = arguments[++index];
            // Once --check has been seen it holds, while the last file wins: "--check a --config
            // b" gives file b with checkOnly still true.
            command.checkOnly = command.checkOnly || argument == "--check";
        } else
            return "unknown argument \"" + argument + "\" (see --help)";
    }
    return command;
}

std::string usage()
{
    return "Usage: corvex-gateway [--config FILE]\n"
           "       corvex-gateway --check FILE\n"
           "Shares serial Modbus RTU lines with any number of Modbus TCP clients, one request\n"
           "on a line at a time, in turn between the clients. With an [mqtt] table in the\n"
           "configuration, also publishes module values to an MQTT broker and takes output\n"
           "commands from it.\n"
           "\n"
           "  --config FILE  the configuration (default " +
           std::string(kDefaultConfigFile) +
           ")\n"
           "  --check FILE   check the configuration file and exit: 0 when it is good\n"
           "  --help         show this text and exit\n"
           "  --version      show the program's version and exit\n"
           "\n"
           "SIGHUP reads the configuration again; lines whose settings did not change keep\n"
           "their clients. The status socket (gateway.status_socket) takes the commands\n"
           "status, release LINE, take LINE and watch LINE, one a line.\n";
}

} // namespace gateway
