// What an idle Digital IO tab costs: the CPU time of tessaro's whole process (window and
// link threads) while the real page polls a simulated module whose points never change,
// against a plain Qt dialog repainting as many lamps on the same period. The module runs
// in a child process, so its own work is not counted.
//
//   digital_io_idle tessaro|plain [seconds]   prints "cpu_percent=..." (of one core)
#include "digital_io_window.h"
#include "plain_dialog.h"

#include "tab_page1.h"
#include "tessaro_dlg.h"

#include <velkorsim/simulator.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr uint16_t kModel = 410;  // an output and an input bank of eight points each
constexpr int kLamps = 16;
constexpr std::chrono::seconds kSettle{1};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Starts the simulated module in a child process and gives its TCP port, or 0. The child
// ends when this process closes the pipe, that is when it ends.
uint16_t startModuleProcess()
{
    int toParent[2];
    int fromParent[2];
    if (pipe(toParent) != 0 || pipe(fromParent) != 0)
        return 0;
    const pid_t child = fork();
    if (child < 0)
        return 0;
    if (child == 0) {
        close(toParent[0]);
        close(fromParent[1]);
        velkorsim::Simulator simulator;
        auto endpoint = simulator.openTcp("127.0.0.1", 0);
        uint16_t port = 0;
        if (endpoint && simulator.addModule(*endpoint, kModel, {.slaveId = 1}) && simulator.start())
            port = *simulator.tcpPort(*endpoint);
        if (write(toParent[1], &port, sizeof port) != sizeof port)
            std::_Exit(1);
        char byte;
        while (read(fromParent[0], &byte, 1) > 0) {
        }
        std::_Exit(0);
    }
    close(toParent[1]);
    close(fromParent[0]);
    uint16_t port = 0;
    if (read(toParent[0], &port, sizeof port) != sizeof port)
        return 0;
    return port;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string which = argc >= 2 ? argv[1] : "";
    const int seconds = argc >= 3 ? std::atoi(argv[2]) : 5;
    if ((which != "tessaro" && which != "plain") || seconds <= 0) {
        std::fprintf(stderr, "usage: digital_io_idle tessaro|plain [seconds]\n");
        return 2;
    }
    uint16_t port = 0;
    if (which == "tessaro" && (port = startModuleProcess()) == 0) {
        std::fprintf(stderr, "the simulated module did not start\n");
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::unique_ptr<CTessaroDlg> tessaro;
    std::unique_ptr<PlainDialog> plain;
    if (which == "tessaro") {
        tessaro = std::make_unique<CTessaroDlg>();
        if (!showDigitalIoTab(*tessaro, "127.0.0.1:" + std::to_string(port), kModel))
            return 1;
    } else {
        plain = std::make_unique<PlainDialog>(kLamps);
        plain->refreshLampsEvery(TabPage1::kPollPeriod);
        plain->show();
    }

    double startCpu = 0;
    QTimer::singleShot(kSettle, [&] { startCpu = cpuSeconds(); });
    QTimer::singleShot(kSettle + std::chrono::seconds(seconds), [&] {
        const double used = cpuSeconds() - startCpu;
        std::printf("cpu_percent=%.3f\n", 100.0 * used / seconds);
        app.quit();
    });
    app.exec();
    return 0;
}
