// What a module that does not answer costs the caller: the time of one Read on a line at
// several rates and on TCP, against a simulated module that hears nothing, and against one
// that sends its reply a byte at a time, each just inside the allowed gap. The library
// promises well under two seconds at 9600 baud and above, and on TCP, for both.
#include <corvex/CorvexW32.h>
#include <corvex/baud_codes.h>
#include <velkorsim/simulator.h>

#include <termios.h>

#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <thread>

namespace {

constexpr int kRounds = 5;
// A silent 420 and a trickling 470 (16 input registers, the longest reply there is).
struct ModulePair {
    uint8_t silent;
    uint8_t trickling;
};

// A trickle goes on after the read gave up; it must be over before the next read is timed.
constexpr auto kTrickleEnd = std::chrono::milliseconds(1200);

double secondsPerRead(CCorvexW32& link, uint8_t slave, bool silent)
{
    unsigned char registers[32] = {};
    std::chrono::duration<double> spent{};
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        if (link.Read(slave, INPUT_REGISTERS, 1, 16, registers) >= 0 && silent)
            std::fprintf(stderr, "unexpected answer from a silent module\n");
        spent += std::chrono::steady_clock::now() - start;
        if (!silent)
            std::this_thread::sleep_for(kTrickleEnd);
    }
    return spent.count() / kRounds;
}

void printRow(const char* name, CCorvexW32& link, ModulePair pair)
{
    const double silent = secondsPerRead(link, pair.silent, true);
    std::printf("%-22s %-10.3f %.3f\n", name, silent, secondsPerRead(link, pair.trickling, false));
}

bool setRate(int fd, speed_t speed)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

bool addModules(velkorsim::Simulator& sim, velkorsim::TransportId where, ModulePair pair, int baudCode,
                int byteGapMs)
{
    auto silent = sim.addModule(where, 420, {.slaveId = pair.silent, .baudCode = baudCode});
    auto trickling = sim.addModule(where, 470, {.slaveId = pair.trickling, .baudCode = baudCode});
    return silent && trickling && sim.setFault(*silent, velkorsim::Fault::noReply()) &&
           sim.setFault(*trickling, velkorsim::Fault::trickle(byteGapMs));
}

} // namespace

int main()
{
    struct Rate {
        const char* name;
        speed_t speed;
        uint32_t rate;
    };
    const Rate rates[] = {{"RTU 1200 baud", B1200, 1200}, {"RTU 9600 baud", B9600, 9600},
                          {"RTU 115200 baud", B115200, 115200}};
    // Each trickled byte comes just inside the gap the transport allows (on a line, at any rate).
    constexpr int kLineByteGapMs = 20;
    constexpr int kTcpByteGapMs = 400;

    velkorsim::Simulator sim;
    auto line = sim.openLine();
    auto tcp = sim.openTcp("127.0.0.1", 0);
    if (!line || !tcp) {
        std::fprintf(stderr, "simulator: %s%s\n", line.error().c_str(), tcp.error().c_str());
        return 1;
    }
    // Modules hear only at their own rate, so each rate has its pair.
    const auto pairAt = [](size_t index) {
        return ModulePair{static_cast<uint8_t>(1 + 2 * index), static_cast<uint8_t>(2 + 2 * index)};
    };
    bool added = addModules(sim, *tcp, pairAt(0), 4, kTcpByteGapMs);
    for (size_t i = 0; i < std::size(rates); ++i)
        added = added && addModules(sim, *line, pairAt(i), *corvex::baudCodeOfRate(rates[i].rate), kLineByteGapMs);
    if (!added || !sim.start()) {
        std::fprintf(stderr, "simulator: could not set up the modules\n");
        return 1;
    }

    std::printf("%-22s %s\n", "", "seconds per read");
    std::printf("%-22s %-10s %s\n", "link", "silent", "trickling");
    CCorvexW32 link;
    std::string serial = "varnholt_rtu://" + *sim.linePath(*line);
    if (link.Open(serial.data()) != 0)
        return 1;
    for (size_t i = 0; i < std::size(rates); ++i) {
        if (!setRate(link.getCommHandle(), rates[i].speed))
            return 1;
        printRow(rates[i].name, link, pairAt(i));
    }
    std::string network = "varnholt_tcp://127.0.0.1:" + std::to_string(*sim.tcpPort(*tcp));
    if (link.Open(network.data()) != 0)
        return 1;
    printRow("TCP", link, pairAt(0));
    return 0;
}
