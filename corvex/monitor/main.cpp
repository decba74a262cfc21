// corvex-monitor: prints every frame on a Modbus line with what it means, from a line it
// listens to, from a link it drives itself, or from a line that corvex-gateway drives.
#include "interrupts.h"
#include "monitor_command_line.h"
#include "passive_port.h"

#include <corvex/CorvexW32.h>
#include <corvex/bus_listener.h>
#include <corvex/bus_record_text.h>
#include <corvex/numbered_read.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <thread>

namespace {

using namespace corvex;

// These statuses are the ones usage() promises to calling scripts, so a change here needs one
// there. An interrupt counts as done, not as a failure.
constexpr int kDone = 0;
constexpr int kBadCommandLine = 2;
constexpr int kPortFailed = 3;

// Flushed line by line, so that a pipe to another program sees each frame as it happens.
BusObserver printer(bool json)
{
    // The flag is captured by value because the returned observer outlives this call.
    return [json](const BusRecord& record) {
        std::cout << (json ? recordJson(record) : recordLine(record)) << std::endl;
    };
}

// Sleeps in poll until bytes arrive or the listener's next tick is due, feeds it the bytes with
// their arrival time, then ticks it, so that silence on the line moves it on just as bytes do.
int listen(const monitor::ListenCommand& command, bool json)
{
    auto opened = monitor::PassivePort::open(command.port, command.rate, command.parity);
    if (const auto* error = std::get_if<std::string>(&opened)) {
        std::cerr << "corvex-monitor: " << *error << "\n";
        return kPortFailed;
    }
    // The port stays inside opened, whose destructor closes the descriptor on each return below.
    const monitor::PassivePort& port = std::get<monitor::PassivePort>(opened);
    BusListener listener(command.rate, printer(json));
    uint8_t chunk[512];
    while (!console::interrupted()) {
        // Minus one makes poll wait without limit, which fits only while the listener has no tick
        // pending.
        int timeoutMs = -1;
        // The wait is rounded up: with 0.4 ms left, rounding down would give 0 and spin until the
        // tick is due. An overdue tick gives a negative count, which poll would take as no limit,
        // hence the floor of 0.
        if (std::optional<BusTime> next = listener.nextTick())
            timeoutMs = static_cast<int>(std::max<int64_t>(
                std::chrono::ceil<std::chrono::milliseconds>(*next - busNow()).count(), 0));
        pollfd ready{port.descriptor(), POLLIN, 0};
        const int polled = poll(&ready, 1, timeoutMs);
        // A signal ends poll with EINTR; the pass then goes on to the tick, and the loop condition
        // sees the interrupt.
        if (polled < 0 && errno != EINTR) {
            std::cerr << "corvex-monitor: the port failed while listening\n";
            return kPortFailed;
        }
        if (polled > 0) {
            // Zero bytes mean end of file. A failed read ends the listening only if poll also
            // flagged a hang-up or an error; otherwise the loop waits again.
            const ssize_t got = read(port.descriptor(), chunk, sizeof chunk);
            if (got > 0)
                listener.feed({chunk, static_cast<size_t>(got)}, busNow());
            else if (got == 0 || (ready.revents & (POLLHUP | POLLERR)) != 0) {
                std::cerr << "corvex-monitor: the port was closed\n";
                return kPortFailed;
            }
        }
        listener.tick(busNow());
    }
    return kDone;
}

// The gateway sends the frames of its line as it carries them, in the form asked for: this
// only passes them on.
int watchGateway(const monitor::GatewayCommand& command, bool json)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too, because the copy below takes the
    // terminating zero along.
    if (command.socket.size() >= sizeof where.sun_path) {
        std::cerr << "corvex-monitor: the socket path is too long: " << command.socket << "\n";
        return kBadCommandLine;
    }
    std::memcpy(where.sun_path, command.socket.c_str(), command.socket.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        std::cerr << "corvex-monitor: cannot reach the gateway at " << command.socket << ": " << std::strerror(errno)
                  << "\n";
        close(fd);
        return kPortFailed;
    }
    const std::string request = "watch " + command.line + (json ? " json\n" : " text\n");
    // MSG_NOSIGNAL turns a gateway that has already hung up into a failed send, where SIGPIPE
    // would end the program without a message. A partial send counts as a failure as well.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        std::cerr << "corvex-monitor: the gateway did not take the request\n";
        close(fd);
        return kPortFailed;
    }
    // A stream keeps no line boundaries: one recv may bring "ok", a whole frame line and half of
    // the next. The unfinished half waits here until its newline arrives.
    std::string received;
    bool accepted = false;
    char chunk[4096];
    while (!console::interrupted()) {
        pollfd ready{fd, POLLIN, 0};
        // The 200 ms limit brings the loop back to its interrupt check on a quiet line; a poll cut
        // short by a signal takes the same way.
        if (poll(&ready, 1, 200) <= 0)
            continue;
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            std::cerr << "corvex-monitor: the gateway ended the watch\n";
            close(fd);
            return kPortFailed;
        }
        received.append(chunk, static_cast<size_t>(got));
        // The erase in the loop header also runs after continue, so each line is consumed once.
        for (size_t end; (end = received.find('\n')) != std::string::npos; received.erase(0, end + 1)) {
            const std::string line = received.substr(0, end);
            if (accepted) {
                std::cout << line << std::endl;
                continue;
            }
            // The first line is the gateway's verdict on the request. Anything but "ok" is shown
            // as its reason, and only lines after "ok" go to standard output.
            if (line != "ok") {
                std::cerr << "corvex-monitor: the gateway says: " << line << "\n";
                close(fd);
                return kPortFailed;
            }
            accepted = true;
        }
    }
    close(fd);
    return kDone;
}

// Runs the rounds of requests and prints nothing of the values read: the output comes from the
// observer, which is set before Open so that no exchange goes by unprinted.
int drive(const monitor::DriveCommand& command, bool json)
{
    CCorvexW32 link;
    link.setObserver(printer(json));
    std::string connection = command.connection;
    if (const int opened = link.Open(connection.data()); opened != 0) {
        std::cerr << "corvex-monitor: cannot open " << command.connection << ": " << corvex_strerror(opened) << "\n";
        return kPortFailed;
    }
    // Settings are changed on the port that Open has just opened; one that was not given is passed
    // on empty. A negative handle means there is no serial port to set.
    if (command.rate || command.parity) {
        const int port = link.getCommHandle();
        if (port < 0 || !changePortSettings(port, {.rate = command.rate, .parity = command.parity, .eightDataBits = true})) {
            std::cerr << "corvex-monitor: --rate and --parity need a serial link whose port takes them\n";
            return kPortFailed;
        }
    }
    // The pause comes before each round but the first, so three rounds at 1000 ms pause twice and
    // the program ends without a last wait.
    for (uint32_t round = 0; !console::interrupted() && (command.rounds == 0 || round < command.rounds); ++round) {
        if (round > 0)
            std::this_thread::sleep_for(command.interval);
        // Each failure is a record already; only a link that is gone ends the rounds.
        int result = 0;
        if (command.readType) {
            uint8_t buffer[kMaxReadRegisters * 2];
            result = readNumbered(link, command.slave, *command.readType, command.first, command.count, buffer);
        } else {
            module_info_s info{};
            result = link.Ioctl(command.slave, IOCTL_GET_MODULE_INFO, &info);
        }
        // Each round makes the same request, so one the link cannot carry ends the run with the
        // command-line status instead of being repeated.
        if (result == CORVEX_ERROR_ARGUMENT) {
            std::cerr << "corvex-monitor: the link cannot read that: " << corvex_strerror(result) << "\n";
            return kBadCommandLine;
        }
    }
    return kDone;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = monitor::parseCommandLine(arguments);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::cerr << "corvex-monitor: " << *error << "\n";
        return kBadCommandLine;
    }
    const monitor::MonitorCommand& command = std::get<monitor::MonitorCommand>(parsed);
    // Help and version must be answered first: the parser returns them at once, possibly with no
    // mode chosen, and the std::get at the end would throw on that.
    if (command.help) {
        std::cout << monitor::usage();
        return kDone;
    }
    if (command.version) {
        std::cout << "corvex-monitor " VARNHOLT_VERSION "\n";
        return kDone;
    }
    console::catchInterrupts();
    if (const auto* listening = std::get_if<monitor::ListenCommand>(&command.what))
        return listen(*listening, command.json);
    if (const auto* watching = std::get_if<monitor::GatewayCommand>(&command.what))
        return watchGateway(*watching, command.json);
    return drive(std::get<monitor::DriveCommand>(command.what), command.json);
}
