// How long a module that does not answer blocks tessaro's window: the real Digital IO page
// (offscreen) polls a simulated TCP module that hears nothing, while a timer on the
// window's event loop notes the longest gap between its ticks. Each silent exchange costs
// the link about a second; the window should never wait for one (goal: under 0.1 s).
#include "digital_io_window.h"
#include "tab_page1.h"
#include "tessaro_dlg.h"

#include <velkorsim/simulator.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr std::chrono::milliseconds kHeartbeat{5};
constexpr std::chrono::seconds kMeasured{8};
constexpr uint16_t kModel = 470;  // one input and one output bank shown

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    velkorsim::Simulator simulator;
    auto endpoint = simulator.openTcp("127.0.0.1", 0);
    if (!endpoint) {
        std::fprintf(stderr, "no simulated TCP endpoint: %s\n", endpoint.error().c_str());
        return 1;
    }
    auto module = simulator.addModule(*endpoint, kModel, {.slaveId = 1});
    if (!module || !simulator.start()) {
        std::fprintf(stderr, "the simulated module did not start\n");
        return 1;
    }
    const std::string address = "127.0.0.1:" + std::to_string(*simulator.tcpPort(*endpoint));

    CTessaroDlg window;
    if (!showDigitalIoTab(window, address, kModel))
        return 1;
    simulator.setFault(*module, velkorsim::Fault::noReply());

    QElapsedTimer sinceLastBeat;
    qint64 longestGapMs = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceLastBeat.restart());
    });
    QTimer::singleShot(kMeasured, &app, &QApplication::quit);
    sinceLastBeat.start();
    heartbeat.start(kHeartbeat);
    app.exec();

    const size_t requests = simulator.requests().size();
    std::printf("silent TCP module, Digital IO page polling for %lld s: %zu requests sent, "
                "longest blocked event loop %.3f s (goal < 0.100 s)\n",
                static_cast<long long>(kMeasured.count()), requests, static_cast<double>(longestGapMs) / 1000.0);
    return 0;
}
