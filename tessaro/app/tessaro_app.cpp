#include "tessaro_app.h"

#include "demo_modules.h"
#include "tessaro_dlg.h"

#include <cstdio>
#include <string_view>

const char kTessaroUsage[] =
    "Usage: tessaro [--demo] [--help] [--version]\n"
    "\n"
    "Diagnostics for Varnholt I/O modules: choose how the PC reaches a module (serial port,\n"
    "Modbus TCP address or Tavrin Lite USB device) on the \"Host PC Configuration\" tab,\n"
    "read the module on \"Module Configuration\", and work with the tabs of its model.\n"
    "\n"
    "  --demo     simulated modules in this process: a serial line (it appears in the port\n"
    "             list) and a Modbus TCP endpoint (listed under \"Ethernet\"); where each\n"
    "             answers is printed at start, with the control socket through which\n"
    "             'velkorsim ctl' changes their readings and makes them fail. The search\n"
    "             under \"Ethernet\" then stays on loopback, off the real networks.\n"
    "  --help     this text.\n"
    "  --version  the program's version.\n";

TessaroOptions parseTessaroOptions(int argc, const char* const* argv)
{
    TessaroOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h")
            options.help = true;
        else if (argument == "--version")
            options.version = true;
        else if (argument == "--demo")
            options.demo = true;
        else if (options.error.empty())
            options.error = "unknown option \"" + std::string(argument) + "\"";
    }
    return options;
}

CTessaroApp::CTessaroApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tessaro"));
}

int CTessaroApp::InitInstance(const TessaroOptions& options)
{
    std::unique_ptr<DemoModules> demoModules;
    QStringList extraPorts;
    QStringList extraTcpModules;
    if (options.demo) {
        auto started = DemoModules::start();
        if (!started) {
            std::fprintf(stderr, "tessaro: %s\n", started.error().c_str());
            return 1;
        }
        demoModules = std::move(started.value());
        std::fputs(demoModules->summary().c_str(), stdout);
        std::fflush(stdout);
        extraPorts << demoModules->linePath();
        extraTcpModules << demoModules->tcpAddresses();
    }

    CTessaroDlg window(extraPorts, extraTcpModules);
    // The demo's modules are on loopback: its searches stay off the real networks.
    window.m_ethernetSearch.loopbackOnly = options.demo;
    // An ordinary window, not a modal one: the updater's window, the Bus Monitor and Find
    // Modules take input beside it. The program ends with it; while an updater is still
    // writing, closing it asks first.
    connect(&window, &QDialog::finished, qApp, &QCoreApplication::quit);
    window.show();
    exec();
    // The window is gone before the simulator stops, so no page talks to a vanished line.
    return 0;
}
