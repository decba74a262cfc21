// corvex-scan: finds the modules on a serial line whatever their rate, parity and slave ID.
#include "command_line.h"
#include "interrupts.h"
#include "report.h"

#include <corvex/CorvexW32.h>
#include <corvex/line_sweep.h>

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace corvex;

// These values are promised to scripts in the exit status part of usage(), so the two must change
// together.
constexpr int kFound = 0;
constexpr int kNoneFound = 1;
constexpr int kBadCommandLine = 2;
constexpr int kPortFailed = 3;
// 128 plus 2, the number of SIGINT, as shells report a program ended by Ctrl+C.
constexpr int kInterrupted = 130;

// On a terminal one line that redraws itself; otherwise a line each time the sweep moves
// to another rate or parity, which a log can take.
class ProgressPrinter {
public:
    // The error stream is tested because progress goes there; standard output may be piped to a
    // file while progress still redraws on the terminal.
    ProgressPrinter() : m_terminal(isatty(STDERR_FILENO) == 1) {}

    void show(const SweepProgress& progress)
    {
        if (m_terminal) {
            // The carriage return goes back to the start of the line and the escape sequence
            // erases what a longer earlier text left behind. No newline is written, so the line
            // stays open for the next redraw.
            std::cerr << "\r" << scan::progressLine(progress) << "\x1b[K" << std::flush;
            m_shown = true;
        } else if (progress.rate != m_rate || progress.parity != m_parity) {
            std::cerr << "trying " << scan::progressLine(progress) << "\n";
        }
        m_rate = progress.rate;
        m_parity = progress.parity;
    }

    // Before anything else is printed, so that it does not run into the progress line.
    void clear()
    {
        // m_shown is set only on a terminal, so this escape sequence does not end up in a log.
        if (m_shown)
            std::cerr << "\r\x1b[K" << std::flush;
        m_shown = false;
    }

private:
    bool m_terminal;
    bool m_shown = false;
    // Zero differs from the rate of a real probe, so the first progress report off a terminal
    // prints its line.
    uint32_t m_rate = 0;
    PortParity m_parity = PortParity::None;
};

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = scan::parseCommandLine(arguments);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "corvex-scan: " << *error << "\n";
        return kBadCommandLine;
    }
    const scan::ScanCommand& command = std::get<scan::ScanCommand>(parsed);
    // Help and version are answered before the port is touched, so they work with no device
    // attached. Help wins when both are given.
    if (command.help) {
        std::cout << scan::usage();
        return 0;
    }
    if (command.version) {
        std::cout << "corvex-scan " VARNHOLT_VERSION "\n";
        return 0;
    }

    CCorvexW32 link;
    // Open takes a char*, so the text is kept in a named string whose data() is writable and ends
    // in a null.
    std::string connection = "varnholt_rtu://" + command.port;
    if (const int opened = link.Open(connection.data()); opened != 0) {
        std::cerr << "corvex-scan: cannot open " << command.port << ": " << corvex_strerror(opened) << "\n";
        return kPortFailed;
    }

    // Set up before the sweep starts, so that the progress callback can notice an interrupt from
    // the first probe on.
    console::catchInterrupts();
    std::stop_source stop;
    ProgressPrinter progress;
    const SweepOutcome outcome = sweepLine(
        link, command.options,
        {.found =
             [&](const FoundModule& module) {
                 // The progress line has to go first, or the module's text would be written over
                 // it. std::endl flushes, so a program reading through a pipe sees each module as
                 // it is found.
                 progress.clear();
                 std::cout << (command.json ? scan::moduleJson(module) : scan::moduleLine(module)) << std::endl;
             },
         .progress =
             [&](const SweepProgress& now) {
                 // An interrupt takes effect here, when the sweep reports progress: it becomes a
                 // stop request that sweepLine sees through the token, and the sweep still returns
                 // its outcome for the summary.
                 if (console::interrupted())
                     stop.request_stop();
                 else
                     progress.show(now);
             }},
        stop.get_token());
    progress.clear();

    // These lines wait for the end because the list of rates a module answered at can grow until
    // the sweep is over.
    for (const FoundModule& module : outcome.modules)
        if (module.answeredAt.size() > 1)
            std::cout << (command.json ? scan::severalRatesJson(module) : scan::severalRatesLine(module)) << std::endl;
    if (command.json) {
        std::cout << scan::summaryJson(outcome) << std::endl;
    } else {
        // Told on the error stream so that standard output holds results alone; in JSON the
        // refused rates are part of the summary object instead.
        for (uint32_t rate : outcome.ratesRefused)
            std::cerr << "corvex-scan: the port would not take " << rate << " baud, so it was not tried\n";
        std::cout << scan::summaryLine(outcome) << std::endl;
    }
    // An interrupt outranks a port failure, and both outrank what was found: a sweep that found
    // two modules and was then interrupted exits with 130, not 0.
    if (outcome.cancelled)
        return kInterrupted;
    if (outcome.error != 0)
        return kPortFailed;
    return outcome.modules.empty() ? kNoneFound : kFound;
}
