// velkorsim: simulated modules on a pseudo-terminal line and on Modbus TCP, until a signal.
#include "command_line.h"
#include "control_client.h"
#include "control_socket.h"

#include <velkorsim/model_table.h>
#include <velkorsim/simulator.h>
#include <velkorsim_firmware/firmware_receiver.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace velkorsim;

// Something to look at in the demonstration: every other input high, A/D readings rising
// with the channel number and channel 1 ramping.
void makeLively(Simulator& simulator, ModuleId module, uint16_t model)
{
    // Odd points go high and even ones low: 1 on, 2 off, 3 on. The loop needs no count of inputs
    // because the first refused point ends it, so a model that refuses point 1 gets no pins set.
    int point = 1;
    while (simulator.setInputPin(module, point, point % 2 == 1))  // refused past the last input
        ++point;
    // The result is used without a null check, so `model` must be one the table knows. Both
    // callers come here only after the simulator has accepted a module or device of that model.
    const ModelFacts* facts = findModel(model);
    // Channel 1 reads 256, channel 2 reads 512, channel 8 reads 2048. The product fits 16 bits up
    // to channel 255.
    for (int channel = 1; channel <= facts->adChannels; ++channel)
        simulator.setAnalogInput(module, channel, static_cast<uint16_t>(channel * 256));
    // Started after the loop, so that the fixed value for channel 1 is not written over the ramp.
    startDemoRamp(simulator, module);
}

// Adds the modules in plan order and stops at the first refusal. Those added before it stay in the
// simulator, with their summaries already printed.
Status addModules(Simulator& simulator, TransportId transport, const std::vector<ModulePlan>& modules,
                  bool lively, bool overTcp)
{
    for (const ModulePlan& plan : modules) {
        auto module = simulator.addModule(transport, plan.model,
                                          {.slaveId = plan.slaveId, .baudCode = plan.baudCode,
                                           .parityCode = plan.parityCode, .interfaceCode = plan.interfaceCode});
        if (!module)
            return Error{module.error()};
        if (lively)
            makeLively(simulator, *module, plan.model);
        std::cout << moduleSummary(plan, overTcp) << "\n";
    }
    return {};
}

using FirmwareReceivers = std::vector<std::unique_ptr<firmware::FirmwareReceiver>>;

// Opens two TCP receivers for each address and, if there is at least one address, a single
// pseudo-terminal receiver: two addresses give 2 * 2 + 1 = 5. With no addresses it opens nothing
// and succeeds.
Status openFirmwareReceivers(const Plan& plan, FirmwareReceivers& receivers)
{
    for (const std::string& address : plan.firmwareAddresses)
        for (uint16_t port : {502, 4030}) {
            // Receivers report failure by exception, while the rest of the start-up passes a
            // Status along, so each catch turns one into the other and adds which receiver it was.
            try {
                receivers.push_back(firmware::FirmwareReceiver::onTcp(address, port, {}));
            } catch (const std::exception& failure) {
                return Error{"firmware receiver on " + address + ":" + std::to_string(port) + ": " + failure.what()};
            }
        }
    if (!plan.firmwareAddresses.empty()) {
        try {
            receivers.push_back(firmware::FirmwareReceiver::onPseudoTerminal({}));
        } catch (const std::exception& failure) {
            return Error{std::string("firmware receiver on a pseudo-terminal: ") + failure.what()};
        }
    }
    // Printed only once all are open, so a failed start announces no receiver.
    for (const auto& receiver : receivers)
        std::cout << "firmware receiver " << receiver->linePath() << " (unit address 1)\n";
    return {};
}

// What each firmware receiver took in its latest transfer.
void reportFirmware(const FirmwareReceivers& receivers)
{
    for (const auto& receiver : receivers) {
        firmware::ReceivedTransfer transfer;
        try {
            // Each receiver gets one second to finish. One that throws is reported as busy and
            // skipped, so the others are still reported.
            transfer = receiver->waitUntilIdle(std::chrono::seconds(1));
        } catch (const std::exception&) {
            std::cout << "firmware receiver " << receiver->linePath() << ": a transfer is still going on\n";
            continue;
        }
        // A receiver that took no data frames is left out of the report.
        if (transfer.dataFrames == 0)
            continue;
        std::cout << "firmware receiver " << receiver->linePath() << ": " << firmware::transferSummary(transfer) << "\n";
    }
}

// Opens USB devices, then serial lines, then TCP endpoints, printing each as it opens. The first
// failure is returned at once; what was opened before it stays with the simulator, which main then
// destroys on its way out.
Status openEverything(Simulator& simulator, const Plan& plan)
{
    for (uint16_t model : plan.usbDevices) {
        auto device = simulator.addUsbDevice(model);
        if (!device)
            return Error{device.error()};
        if (plan.demo)
            makeLively(simulator, *device, model);
        std::cout << "usb device, model " << model << "\n";
    }
    for (const LinePlan& linePlan : plan.lines) {
        auto line = simulator.openLine();
        if (!line)
            return Error{line.error()};
        std::cout << "line " << *simulator.linePath(*line)
                  << " (modules answer at 9600 baud, no parity, 8 data bits, 1 stop bit)\n";
        // Each line gets a listening port, in the demonstration or not.
        Result<std::string> listening = simulator.addListeningPort(*line);
        if (!listening)
            return Error{listening.error()};
        std::cout << "  listening port " << *listening << " (hears every frame on the line)\n";
        // The demonstration's line behaves like a wire, so a listener can frame it by its pauses.
        if (plan.demo)
            simulator.setWireTime(*line, true);
        if (Status added = addModules(simulator, *line, linePlan.modules, plan.demo, false); !added)
            return added;
    }
    for (const TcpPlan& tcpPlan : plan.endpoints) {
        auto endpoint = simulator.openTcp(tcpPlan.address, tcpPlan.port);
        // Only a plan that allows any port gets the second try, where port 0 asks for a free one.
        // If that fails too, the error reported is that of the second try.
        if (!endpoint && tcpPlan.anyPortWillDo)
            endpoint = simulator.openTcp(tcpPlan.address, 0);
        if (!endpoint)
            return Error{endpoint.error()};
        // The port is asked of the simulator because it can differ from the planned one after the
        // second try.
        std::cout << "tcp " << tcpPlan.address << ":" << *simulator.tcpPort(*endpoint) << "\n";
        if (Status added = addModules(simulator, *endpoint, tcpPlan.modules, plan.demo, true); !added)
            return added;
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // "ctl" counts only as the first argument. The rest goes to the control client, whose result
    // becomes the exit status, and no simulator is made.
    if (!arguments.empty() && arguments.front() == "ctl")
        return runControlCommand(std::span(arguments).subspan(1), std::cout, std::cerr);
    auto plan = parseCommandLine(arguments);
    if (!plan) {
        std::cerr << "velkorsim: " << plan.error() << "\n";
        // Exit status 2 means a command line that could not be read; 1, further down, means
        // something could not be opened or started.
        return 2;
    }
    if (plan->help) {
        std::cout << usage();
        return 0;
    }
    if (plan->version) {
        std::cout << "velkorsim " VARNHOLT_VERSION "\n";
        return 0;
    }

    // Blocked before the serving thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);  // the terminal that started it closed
    // A new thread inherits the mask of the thread that creates it, so this has to stay ahead of
    // anything below that may start one.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Simulator simulator;
    FirmwareReceivers firmwareReceivers;
    if (Status opened = openFirmwareReceivers(*plan, firmwareReceivers); !opened) {
        std::cerr << "velkorsim: " << opened.error() << "\n";
        return 1;
    }
    if (Status opened = openEverything(simulator, *plan); !opened) {
        std::cerr << "velkorsim: " << opened.error() << "\n";
        return 1;
    }
    // Set before start(), so that no transfer can finish unreported. The flush matters because
    // main sits in sigwait and would not push the text out itself.
    simulator.setFirmwareListener([](const ModuleSummary& module, const firmware::ReceivedTransfer& transfer) {
        std::cout << firmwareReport(module, transfer) << "\n" << std::flush;
    });
    if (Status started = simulator.start(); !started) {
        std::cerr << "velkorsim: " << started.error() << "\n";
        return 1;
    }
    // A control path the user named must work, or the program ends. The private socket is a
    // convenience: without it a warning is printed and serving goes on. `control` is declared
    // after `simulator` and so is destroyed before it.
    auto control = plan->controlPath ? ControlSocket::open(simulator, *plan->controlPath)
                                     : ControlSocket::openPrivate(simulator);
    if (control) {
        std::cout << "control socket " << (*control)->path() << " (velkorsim ctl)\n";
    } else if (plan->controlPath) {
        std::cerr << "velkorsim: " << control.error() << "\n";
        return 1;
    } else {
        std::cerr << "velkorsim: no control socket: " << control.error() << "\n";
    }
    std::cout << "Serving until interrupted (Ctrl+C).\n" << std::flush;

    int signal = 0;
    // Blocks until one of the three signals arrives. Which one it was makes no difference: each
    // leads to the same orderly stop and exit status 0.
    sigwait(&stopSignals, &signal);
    simulator.stop();
    reportFirmware(firmwareReceivers);
    std::cout << "Stopped.\n";
    return 0;
}
