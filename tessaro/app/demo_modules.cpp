/*
 * Builds a simulator from the demonstration plan and hands it over already running. start() opens
 * the serial lines, the TCP endpoints and the USB devices in turn, adds their modules, and only
 * then starts the simulator, the control socket and the timer that toggles inputs. Along the way
 * it writes the summary that tells the user where everything answers. A failure in a line,
 * endpoint, module or device ends the start with an error, while a refused firmware port or
 * control socket only leaves that feature out.
 */
#include "demo_modules.h"

#include <command_line.h>

#include <cstdio>
#include <string>

namespace {

using velkorsim::Error;
using velkorsim::Status;

constexpr uint16_t kRiftupTcpPort = 502;
constexpr uint16_t kVelriftupTcpPort = 4030;

// Stops at the first module that is refused and returns its error; modules added before it stay in
// the simulator. Each success appends one line to the summary, below the heading the caller has
// already written.
Status addModules(velkorsim::Simulator& simulator, velkorsim::TransportId where,
                  const std::vector<velkorsim::ModulePlan>& modules, bool overTcp,
                  std::string& summary, std::vector<velkorsim::ModuleId>* added = nullptr)
{
    for (const velkorsim::ModulePlan& module : modules) {
        auto made = simulator.addModule(where, module.model,
                                        {.slaveId = module.slaveId, .baudCode = module.baudCode,
                                         .parityCode = module.parityCode, .interfaceCode = module.interfaceCode});
        if (!made)
            return Error{made.error()};
        // Only the serial line's caller passes a list, so the modules on TCP are not among those
        // whose inputs toggle.
        if (added != nullptr)
            added->push_back(*made);
        velkorsim::startDemoRamp(simulator, *made);
        summary += velkorsim::moduleSummary(module, overTcp) + "\n";
    }
    return {};
}

} // namespace

velkorsim::Result<std::unique_ptr<DemoModules>> DemoModules::start()
{
    velkorsim::Plan plan;
    velkorsim::addDemoSet(plan);
    // The constructor is private, which rules out std::make_unique. Owning the object from here on
    // means that every early return below tears down whatever was opened so far.
    std::unique_ptr<DemoModules> demo(new DemoModules);
    // The simulator lives inside the heap object, so this reference and the pointer the timer
    // captures stay valid when the unique_ptr is moved to the caller.
    velkorsim::Simulator& simulator = demo->m_simulator;

    for (const velkorsim::LinePlan& linePlan : plan.lines) {
        auto line = simulator.openLine();
        if (!line)
            return Error{"cannot open the demo line: " + line.error()};
        const std::string path = *simulator.linePath(*line);
        demo->m_linePath = QString::fromStdString(path);
        demo->m_summary += "Serial line " + path + " (choose it under \"COM Port\"; 9600 baud, no parity):\n";
        // A line that behaves like a wire, with a second node's port to listen to it from.
        simulator.setWireTime(*line, true);
        auto listening = simulator.addListeningPort(*line);
        if (!listening)
            return Error{"cannot open the demo line's listening port: " + listening.error()};
        demo->m_summary += "  listening port " + *listening + " (hears every frame on the line)\n";
        if (Status added = addModules(simulator, *line, linePlan.modules, false, demo->m_summary,
                                      &demo->m_lineModules);
            !added)
            return Error{added.error()};
    }
    for (const velkorsim::TcpPlan& tcpPlan : plan.endpoints) {
        auto endpoint = simulator.openTcp(tcpPlan.address, tcpPlan.port);
        // Another simulator may hold the usual port; any free one serves as well.
        if (!endpoint)
            endpoint = simulator.openTcp(tcpPlan.address, 0);
        if (!endpoint)
            return Error{"cannot open the demo TCP endpoint: " + endpoint.error()};
        // The port is read back from the endpoint, because after the fallback to port 0 the system
        // has chosen it and the planned number would be wrong.
        const std::string address = tcpPlan.address + ":" + std::to_string(*simulator.tcpPort(*endpoint));
        demo->m_tcpAddresses << QString::fromStdString(address);
        demo->m_summary += "Modbus TCP " + address
            + " (choose \"Ethernet\" and pick it under \"Devices Found\"):\n";
        if (Status added = addModules(simulator, *endpoint, tcpPlan.modules, true, demo->m_summary); !added)
            return Error{added.error()};
        // The updaters reach a module on fixed ports of its address; one that is taken (502
        // needs root) only means that updater cannot reach the demo's TCP modules.
        for (uint16_t port : {kRiftupTcpPort, kVelriftupTcpPort}) {
            // Each port is tried on its own and a refusal goes into the summary: with 502 refused,
            // 4030 is still offered.
            Status receiving = simulator.takeFirmwareOverTcp(*endpoint, {port});
            demo->m_summary += receiving ? "  firmware updates on " + tcpPlan.address + ":" + std::to_string(port) + "\n"
                                         : "  no firmware updates on port " + std::to_string(port) + ": " + receiving.error() + "\n";
        }
    }
    for (uint16_t model : plan.usbDevices) {
        if (auto added = simulator.addUsbDevice(model); !added)
            return Error{"cannot add the demo USB device: " + added.error()};
        demo->m_summary += "USB device Tavrin, model " + std::to_string(model)
            + " (choose \"Tavrin Lite\" under \"COM Port\")\n";
    }
    // A flash from the Advanced tab ends here: the terminal shows what the module took.
    simulator.setFirmwareListener([](const velkorsim::ModuleSummary& module,
                                     const velkorsim::firmware::ReceivedTransfer& transfer) {
        std::fputs((velkorsim::firmwareReport(module, transfer) + "\n").c_str(), stdout);
        // Output that goes to a pipe or a file is buffered, so without the flush a report could
        // stay unseen until much later.
        std::fflush(stdout);
    });
    if (Status started = simulator.start(); !started)
        return Error{"cannot start the simulator: " + started.error()};
    // Failing to open the socket is no error: m_control stays null, controlPath() returns an empty
    // string and the summary does not mention it.
    if (auto control = velkorsim::ControlSocket::openPrivate(simulator)) {
        demo->m_control = std::move(control.value());
        demo->m_summary += "Control socket " + demo->m_control->path()
            + " (velkorsim ctl list; for example velkorsim ctl set_ground_offset module=ID raw=50"
              " fails the D/A tab's diagnostics)\n";
    }
    // The raw pointer cannot outlive its object, since the timer is a member and its connection
    // ends with it. The ticks need a running event loop in the thread that called start().
    QObject::connect(&demo->m_inputTimer, &QTimer::timeout, [modules = demo.get()] { modules->toggleInputs(); });
    demo->m_inputTimer.start(1000);
    return demo;
}

void DemoModules::toggleInputs()
{
    // The flag starts as false, so the first tick, one second after the start, switches the inputs
    // on and the second switches them off. All modules share it and so change together.
    m_inputsOn = !m_inputsOn;
    for (velkorsim::ModuleId module : m_lineModules)
        m_simulator.setInputPin(module, 1, m_inputsOn);  // refused, and so left alone, without inputs
}
