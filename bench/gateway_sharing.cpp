// corvex-gateway in front of a simulated line at 9600 baud with wire time: what the gateway
// adds to a read, how evenly and how fully 16 clients share the line, and how long a silent
// module holds up the others.
//
//   gateway_sharing   prints
//     "single direct=<s> gateway=<s>"                 seconds a read, on the line and through the gateway
//     "shared clients=16 busy=<fraction> slowest=<reads/s> fastest=<reads/s>"
//     "silent timeout=<s> delay=<s>"                  the silent module's own time-out, and the most
//                                                     it delayed a read of another client beyond its usual time
#include <corvex/CorvexW32.h>
#include <velkorsim/simulator.h>

#include <spawn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSingleReads = 40;
constexpr int kClients = 16;
constexpr auto kSharedTime = 10s;
constexpr int kCount = 16;
// Not among kUnits, so no simulated module is added for it and its reads go unanswered.
constexpr uint8_t kSilentUnit = 9;
const uint8_t kUnits[] = {1, 2, 3};

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Reads 16 registers of two bytes each, 32 bytes in all, and counts as done only if all 16 came
// back.
bool readOnce(CCorvexW32& link, uint8_t unit)
{
    unsigned char registers[2 * kCount] = {};
    return link.Read(unit, INPUT_REGISTERS, 1, kCount, registers) == kCount;
}

// Opens a link of its own and averages kSingleReads reads, leaving the opening out of the time.
// Gives -1 if the link does not open or a single read fails. The string is copied because Open()
// takes a writable buffer.
double secondsPerRead(const std::string& connection)
{
    CCorvexW32 link;
    std::string opened = connection;
    if (link.Open(opened.data()) != 0)
        return -1;
    const auto start = Clock::now();
    for (int i = 0; i < kSingleReads; ++i)
        if (!readOnce(link, 1))
            return -1;
    return seconds(Clock::now() - start) / kSingleReads;
}

// The line's busy_seconds from the gateway's status socket.
double busySeconds(const std::string& socketPath)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // The structure was zeroed and the last byte is never written, so the path stays terminated.
    std::strncpy(where.sun_path, socketPath.c_str(), sizeof where.sun_path - 1);
    std::string answer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
        send(fd, "status\n", 7, MSG_NOSIGNAL) == 7) {
        char chunk[4096];
        pollfd ready{fd, POLLIN, 0};
        // A stream may deliver the answer in pieces, so they are joined until the newline. Two
        // seconds without data, or a closed connection, ends the wait.
        while (answer.find('\n') == std::string::npos && poll(&ready, 1, 2000) > 0) {
            const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            answer.append(chunk, static_cast<size_t>(got));
        }
    }
    close(fd);
    const size_t at = answer.find("\"busy_seconds\":");
    // 15 is the length of "busy_seconds": with its quotes and colon. A missing key gives -1, which
    // main() uses to tell that the gateway is not ready yet.
    return at == std::string::npos ? -1 : std::stod(answer.substr(at + 15));
}

// Keeps 16 clients reading at once, each over its own link, and takes the difference of two
// snapshots, so reads made while the clients were starting do not count.
void shared(const std::string& connection, const std::string& socketPath)
{
    std::atomic<bool> stop{false};
    std::vector<int> reads(kClients, 0);
    std::vector<std::thread> clients;
    for (int index = 0; index < kClients; ++index)
        clients.emplace_back([&, index] {
            CCorvexW32 link;
            std::string opened = connection;
            if (link.Open(opened.data()) != 0)
                return;
            // A failed read adds 0. The 16 clients spread over the three units as 6, 5 and 5.
            while (!stop)
                reads[index] += readOnce(link, kUnits[index % 3]);
        });
    std::this_thread::sleep_for(1s);  // every client in its turn before the count starts
    const std::vector<int> before = reads;
    const double busyBefore = busySeconds(socketPath);
    const auto start = Clock::now();
    std::this_thread::sleep_for(kSharedTime);
    const double busyAfter = busySeconds(socketPath);
    // Timed from just after the first status answer to just after the second, the same span that
    // the difference in busy seconds covers.
    const double took = seconds(Clock::now() - start);
    const std::vector<int> after = reads;
    stop = true;
    for (std::thread& client : clients)
        client.join();
    // Starts both extremes from client 0. A client that could not open its link stays at 0 reads
    // and so shows up as the slowest.
    int slowest = after[0] - before[0], fastest = slowest;
    for (int index = 0; index < kClients; ++index) {
        slowest = std::min(slowest, after[index] - before[index]);
        fastest = std::max(fastest, after[index] - before[index]);
    }
    std::printf("shared clients=%d busy=%.4f slowest=%.3f fastest=%.3f\n", kClients, (busyAfter - busyBefore) / took,
                slowest / took, fastest / took);
}

void silent(const std::string& connection)
{
    std::string opened = connection;
    CCorvexW32 asker;
    asker.Open(opened.data());
    // The usual time of a read with nobody else on the line.
    auto usualStart = Clock::now();
    for (int i = 0; i < 10; ++i)
        readOnce(asker, 1);
    // The mean of ten reads, while the delay printed below uses the single longest of twenty: a
    // usual 0.1 s and a worst 0.6 s print 0.5.
    const auto usual = (Clock::now() - usualStart) / 10;

    std::atomic<bool> stop{false};
    Clock::duration silentTime{};
    // Asks the silent unit over a second link, so the gateway sees two clients competing for the
    // line.
    std::thread prober([&] {
        CCorvexW32 link;
        std::string own = connection;
        link.Open(own.data());
        int probes = 0;
        const auto start = Clock::now();
        while (!stop) {
            readOnce(link, kSilentUnit);
            ++probes;
        }
        // At least 1, as `stop` may be set before the first probe. Written by this thread and read
        // only after join().
        silentTime = (Clock::now() - start) / std::max(probes, 1);
    });
    // Gives the prober time to connect and have a read waiting before the asker is timed.
    std::this_thread::sleep_for(200ms);
    Clock::duration worst{};
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        readOnce(asker, 1);
        worst = std::max(worst, Clock::now() - start);
    }
    stop = true;
    prober.join();
    std::printf("silent timeout=%.4f delay=%.4f\n", seconds(silentTime), seconds(worst - usual));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gateway_sharing CORVEX_GATEWAY\n");
        return 2;
    }
    velkorsim::Simulator sim;
    auto line = sim.openLine();
    if (!line || !sim.setWireTime(*line, true) || !sim.start()) {
        std::fprintf(stderr, "the simulated line did not start\n");
        return 1;
    }
    for (uint8_t unit : kUnits)
        sim.addModule(*line, 470, {.slaveId = unit});
    const std::string path = *sim.linePath(*line);

    // Measured before the gateway is started, while nothing else uses the line.
    const double direct = secondsPerRead("varnholt_rtu://" + path);

    // mkdtemp() replaces the X's in place, so this must be a writable array.
    char folder[] = "/tmp/gateway-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    const std::string configFile = std::string(folder) + "/gateway.toml";
    const std::string socketPath = std::string(folder) + "/status";
    const std::string address = "127.83.0.1";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // gateway is started.
    std::ofstream(configFile) << "[gateway]\nstatus_socket = \"" << socketPath << "\"\n\n[[line]]\nname = \"bench\"\n"
                              << "device = \"" << path << "\"\nlisten = \"" << address << ":1502\"\n";
    std::vector<std::string> args = {argv[1], "--config", configFile};
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn;
    // the list ends with a null pointer.
    std::vector<char*> argvGateway;
    for (std::string& arg : args)
        argvGateway.push_back(arg.data());
    argvGateway.push_back(nullptr);
    pid_t gateway = 0;
    if (posix_spawn(&gateway, argv[1], nullptr, nullptr, argvGateway.data(), environ) != 0)
        return 1;
    const std::string connection = "varnholt_tcp://" + address + ":1502";
    // Up to 50 tries, 100 ms apart, until the status socket reports busy seconds.
    for (int attempt = 0; attempt < 50 && busySeconds(socketPath) < 0; ++attempt)
        std::this_thread::sleep_for(100ms);
    std::this_thread::sleep_for(300ms);

    std::printf("single direct=%.6f gateway=%.6f\n", direct, secondsPerRead(connection));
    shared(connection, socketPath);
    silent(connection);

    kill(gateway, SIGTERM);
    // Waits for the gateway to end before its configuration and socket are removed.
    waitpid(gateway, nullptr, 0);
    std::filesystem::remove_all(folder);
    return 0;
}
