// What corvex adds to a read: 16 input registers from a simulated module, read through
// corvex, through libmodbus called directly, and by the mbpoll program (started once per
// read, as a script would), on loopback TCP and on a pseudo-terminal line at 9600 baud.
//
//   corvex_read   prints per link: "<link> corvex=<s> libmodbus=<s> mbpoll=<s>", seconds a read
#include <corvex/CorvexW32.h>
#include <velkorsim/simulator.h>

#include <modbus.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// POSIX leaves the declaration of this variable to the program; runQuietly passes it on so that
// the child inherits this environment.
extern char** environ;

namespace {

constexpr int kReads = 500;
constexpr int kMbpollRuns = 10;
constexpr uint16_t kModel = 470;
constexpr int kCount = 16;

// Seconds per call of `read`, which gives false when the read failed.
double secondsPerRead(int times, const std::function<bool()>& read)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
        if (!read()) {
            std::fprintf(stderr, "a read failed\n");
            // The first failure drops the whole measurement, and report prints this -1 in place of
            // a time.
            return -1;
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / times;
}

// Runs a program to its end with its standard output discarded; true only when it started and
// exited by itself with status 0.
bool runQuietly(std::vector<std::string> args)
{
    // These pointers lead into the strings of args, which is a copy of its own and outlives the
    // spawn; posix_spawnp needs the null at the end.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // A failed spawn leaves no child, so waitpid is reached only after a successful one. Waiting
    // also puts the program's whole run inside the measured time.
    return failed == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double corvexRead(const std::string& connection)
{
    CCorvexW32 link;
    std::string opened = connection;
    if (link.Open(opened.data()) != 0)
        return -1;
    // Two bytes for each register, so 32 for the 16 read here.
    unsigned char registers[2 * kCount] = {};
    // The link is already open, so unlike an mbpoll run this time holds no connecting.
    return secondsPerRead(kReads, [&] { return link.Read(1, INPUT_REGISTERS, 1, kCount, registers) == kCount; });
}

double libmodbusRead(modbus_t* context)
{
    if (context == nullptr || modbus_set_slave(context, 1) != 0 || modbus_connect(context) != 0)
        return -1;
    uint16_t registers[kCount] = {};
    // libmodbus counts addresses from 0, so address 0 is the register that mbpoll calls 1.
    const double seconds =
        secondsPerRead(kReads, [&] { return modbus_read_input_registers(context, 0, kCount, registers) == kCount; });
    modbus_close(context);
    modbus_free(context);
    return seconds;
}

void report(const char* link, double corvex, double libmodbus, double mbpoll)
{
    std::printf("%s corvex=%.6f libmodbus=%.6f mbpoll=%.6f\n", link, corvex, libmodbus, mbpoll);
}

} // namespace

int main()
{
    velkorsim::Simulator sim;
    auto tcp = sim.openTcp("127.0.0.1", 0);
    auto line = sim.openLine();
    if (!tcp || !line || !sim.addModule(*tcp, kModel, {.slaveId = 1}) ||
        !sim.addModule(*line, kModel, {.slaveId = 1, .baudCode = 4}) || !sim.start()) {
        std::fprintf(stderr, "the simulated modules did not start\n");
        return 1;
    }
    // Port 0 was asked for above, so the number the system chose has to be read back for the other
    // two clients.
    const std::string port = std::to_string(*sim.tcpPort(*tcp));
    const std::string path = *sim.linePath(*line);
    // With -1 mbpoll polls once and exits; without it the wait in runQuietly would not end.
    const std::vector<std::string> mbpollRead = {"mbpoll", "-a", "1", "-t", "3", "-r", "1", "-c",
                                                 std::to_string(kCount), "-1", "-q"};

    auto mbpollTcp = mbpollRead;
    mbpollTcp.insert(mbpollTcp.end(), {"-m", "tcp", "-p", port, "127.0.0.1"});
    // C++ leaves open which of these three arguments is measured first, but the calls do not
    // overlap, so no two clients read the module at once.
    report("tcp", corvexRead("varnholt_tcp://127.0.0.1:" + port),
           libmodbusRead(modbus_new_tcp("127.0.0.1", std::stoi(port))),
           secondsPerRead(kMbpollRuns, [&] { return runQuietly(mbpollTcp); }));

    auto mbpollLine = mbpollRead;
    mbpollLine.insert(mbpollLine.end(), {"-m", "rtu", "-b", "9600", "-P", "none", path});
    report("line", corvexRead("varnholt_rtu://" + path), libmodbusRead(modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1)),
           secondsPerRead(kMbpollRuns, [&] { return runQuietly(mbpollLine); }));
    return 0;
}
