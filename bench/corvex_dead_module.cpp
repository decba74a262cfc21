// What a module that does not answer costs the caller: the time of one Read on a line at
// several rates and on TCP, against a simulated module that hears nothing. The library
// promises well under two seconds at 9600 baud and above, and on TCP.
#include <corvex/CorvexW32.h>
#include <velkorsim/simulator.h>

#include <termios.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kRounds = 5;

double secondsPerRead(CCorvexW32& link)
{
    unsigned char inputs[2] = {};
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round)
        if (link.Read(1, DISCRETE_INPUTS, 1, 16, inputs) != CORVEX_ERROR_TIMEOUT)
            std::fprintf(stderr, "unexpected answer from a silent module\n");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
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

} // namespace

int main()
{
    velkorsim::Simulator sim;
    auto line = sim.openLine();
    auto tcp = sim.openTcp("127.0.0.1", 0);
    if (!line || !tcp) {
        std::fprintf(stderr, "simulator: %s%s\n", line.error().c_str(), tcp.error().c_str());
        return 1;
    }
    for (velkorsim::TransportId where : {*line, *tcp}) {
        auto module = sim.addModule(where, 420, {.slaveId = 1});
        if (!module || !sim.setFault(*module, velkorsim::Fault::noReply())) {
            std::fprintf(stderr, "simulator: %s\n", module.error().c_str());
            return 1;
        }
    }
    if (!sim.start())
        return 1;

    std::printf("%-22s %s\n", "link", "seconds per unanswered read");
    CCorvexW32 link;
    std::string serial = "varnholt_rtu://" + *sim.linePath(*line);
    if (link.Open(serial.data()) != 0)
        return 1;
    const std::pair<const char*, speed_t> rates[] = {{"RTU 1200 baud", B1200}, {"RTU 9600 baud", B9600},
                                                     {"RTU 115200 baud", B115200}};
    for (auto [name, speed] : rates) {
        if (!setRate(link.getCommHandle(), speed))
            return 1;
        std::printf("%-22s %.3f\n", name, secondsPerRead(link));
    }
    std::string network = "varnholt_tcp://127.0.0.1:" + std::to_string(*sim.tcpPort(*tcp));
    if (link.Open(network.data()) != 0)
        return 1;
    std::printf("%-22s %.3f\n", "TCP", secondsPerRead(link));
    return 0;
}
