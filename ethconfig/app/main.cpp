// ethconfig: finds the maker's Ethernet modules on the local network and sets their network
// settings.
#include "command_line.h"
#include "demo_modules.h"
#include "ethernet_config_app.h"

#include <ui/display_guard.h>
#include <ui/stop_signals.h>

#include <QApplication>

#include <unistd.h>

#include <iostream>

namespace {
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
} // namespace

// Exit status: 2 for a command line that cannot be parsed, 1 when the simulated modules cannot
// start, 0 otherwise. Help and version return before QApplication is constructed, so they also
// work where there is no display.
int main(int argc, char** argv)
{
    const auto parsed = ethconfig::parseCommandLine(std::span<char* const>(argv, static_cast<std::size_t>(argc)));
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        std::cerr << "ethconfig: " << *problem << " (try --help)\n";
        return kExitUsage;
    }
    const auto& commandLine = std::get<ethconfig::CommandLine>(parsed);
    if (commandLine.help) {
        std::cout << ethconfig::usageText();
        return 0;
    }
    if (commandLine.version) {
        std::cout << "ethconfig " ETHCONFIG_VERSION "\n";  // the version its about box shows
        return 0;
    }

    // Owned here until main returns, because the options below receive only a plain pointer to
    // recoveryDemo. Being declared before the options and the application, both are destroyed
    // after them.
    std::unique_ptr<velkorsim::ethernet::EthernetModules> demoModules;
    std::unique_ptr<ethconfig::RecoveryDemo> recoveryDemo;
    if (commandLine.demo) {
        // A failure here ends the program, while a failure to start the modules to recover is only
        // reported and the window still opens.
        auto started = ethconfig::startDemoModules(CETH_SERVICE_PORT);
        if (!started) {
            std::cerr << "ethconfig: the simulated modules could not start: " << started.error() << "\n";
            return kExitFailure;
        }
        demoModules = std::move(started.value());
    }

    // QApplication's constructor ends the process itself when it cannot reach a display, so the
    // guard has to exist before it and is dismissed as soon as it has returned.
    ui::DisplayGuard guard("ethconfig");
    QApplication application(argc, argv);
    guard.dismiss();
    ui::quitOnStopSignals(application);
    // Only once there is a window to recover them with: they add interfaces to this computer.
    if (commandLine.demo && geteuid() != 0) {
        std::cerr << "ethconfig: no module to recover is simulated: it needs root, to make a network namespace "
                     "and a veth pair for it (run 'sudo ethconfig --demo').\n";
    } else if (commandLine.demo) {
        if (auto recoverable = ethconfig::RecoveryDemo::start(CETH_SERVICE_PORT); !recoverable) {
            std::cerr << "ethconfig: the modules to recover could not start: " << recoverable.error() << "\n";
        } else {
            recoveryDemo = std::move(recoverable.value());
            // Flushed so that the addresses can be read while the window is open, even when the
            // output goes to a pipe.
            std::cout << "Modules to recover with \"Recover Module...\" (choose the interface's address):\n"
                      << recoveryDemo->summary() << std::flush;
        }
    }
    QApplication::setApplicationName(QStringLiteral("ethconfig"));
    QApplication::setApplicationVersion(QStringLiteral(ETHCONFIG_VERSION));
    ethconfig::EthernetConfigOptions options;
    // recoveryDemo is still null here when the program lacks root or its start failed; the
    // simulated service is then made with a null pointer.
    if (commandLine.demo)
        options.ethernet = ethconfig::demoEthernetService(CETH_SERVICE_PORT, recoveryDemo.get());
    CEthernetConfigApp(options).InitInstance();
    return 0;
}
