// The velkorsim program as a technician runs it, with mbpoll as an independent Modbus master
// at the places the program prints.
#include "child_process.h"
#include "raw_clients.h"

#include "command_line.h"

#include <corvex/simulated_usb.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

namespace velkorsim::testing {
namespace {

using namespace std::chrono_literals;

// The same program is both simulator and control client: with `ctl` as its first argument it talks
// to a running one.
const std::string kProgram = VELKORSIM_PROGRAM;

// The "[n]: value" lines of mbpoll's output.
std::map<int, int> polledValues(const std::string& output)
{
    // A line such as "[3]: 1" becomes the entry {3, 1}. Output without such lines gives an empty
    // map, so a poll that read nothing fails the comparison with the expected values.
    std::map<int, int> values;
    static const std::regex line(R"(\[(\d+)\]:\s+(-?\d+))");
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        values[std::stoi((*it)[1])] = std::stoi((*it)[2]);
    return values;
}

// Runs one velkorsim child at a time and keeps the places it printed. startProgram has to come
// before the mbpoll helpers, because it fills in the address, port and line path they use. A
// second start replaces the child, but m_printed keeps growing, and a place stays as it was until
// a new one of its kind is printed.
class Program : public ::testing::Test {
protected:
    // Stopped as a user stops it, so that it removes its control socket and the folder made for it.
    void TearDown() override
    {
        // Null when a test was skipped before it started the program.
        if (m_program) {
            m_program->signal(SIGTERM);  // nothing when it has ended
            m_program->wait(5s);
        }
    }

    // Starts velkorsim (through `launcher`, a program that runs the rest of its command line,
    // when given) and reads what it prints up to the line that says it serves.
    void startProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& launcher = {})
    {
        // The launcher's words come first, so {"prlimit", "--nofile=20:20"} gives `prlimit
        // --nofile=20:20 velkorsim ...`.
        std::vector<std::string> argv = launcher;
        argv.push_back(kProgram);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        m_program = std::make_unique<ChildProcess>(argv);
        ASSERT_TRUE(m_program->started());
        static const std::regex linePath(R"(^line (\S+) )");
        // Most tests ask for port 0, which lets the system pick a free port, so the real one is
        // known only from this line.
        static const std::regex tcpPlace(R"(^tcp (\S+):(\d+)$)");
        static const std::regex controlSocket(R"(^control socket (\S+) )");
        // The 5 s hold for each line, not for the whole start. When several places of one kind are
        // printed, the last one is kept.
        while (auto printed = m_program->readLine(5s)) {
            m_printed += *printed + "\n";
            std::smatch match;
            if (std::regex_search(*printed, match, linePath))
                m_linePath = match[1];
            if (std::regex_search(*printed, match, tcpPlace)) {
                m_tcpAddress = match[1];
                m_tcpPort = match[2];
            }
            if (std::regex_search(*printed, match, controlSocket))
                m_controlSocket = match[1];
            if (printed->starts_with("Serving"))
                return;
        }
        // Reached when no further line comes before "Serving". A fatal failure leaves only this
        // helper, and the calling test goes on after it.
        FAIL() << "velkorsim did not start serving; it printed:\n" << m_printed;
    }

    // Polls once (-1) with a reply timeout of 0.5 s (-o). In the options, -a is the unit, -t the
    // table (0 coils, 1 discrete inputs, 3 input registers, 4 holding registers), -r the first
    // reference, counted from 1, and -c the count. Words left over at the end are values to write.
    Finished mbpollTcp(const std::vector<std::string>& options)
    {
        std::vector<std::string> argv{"mbpoll", "-1", "-o", "0.5", "-p", m_tcpPort};
        argv.insert(argv.end(), options.begin(), options.end());
        // Six fixed words precede this position, so the address lands before the caller's options.
        // mbpoll takes its first free word as the place to connect to and later ones as values, so
        // an address put at the end would be mistaken for a value.
        argv.insert(argv.begin() + 6, m_tcpAddress);
        return runProgram(argv, 5s);
    }

    // Parity is named because mbpoll would otherwise use even.
    Finished mbpollLine(const std::string& rate, const std::vector<std::string>& options)
    {
        std::vector<std::string> argv{"mbpoll", "-m", "rtu", "-b", rate, "-P", "none", "-1", "-o", "0.5"};
        argv.insert(argv.end(), options.begin(), options.end());
        // Ten fixed words come first here. As with TCP, the path must stand before any values to
        // write.
        argv.insert(argv.begin() + 10, m_linePath);
        return runProgram(argv, 5s);
    }

    std::unique_ptr<ChildProcess> m_program;
    // Everything read by startProgram, over all starts in a test, unless the test clears it.
    std::string m_printed;
    std::string m_linePath;
    std::string m_tcpAddress;
    std::string m_tcpPort;
    std::string m_controlSocket;
};

// The processor time a process has used so far, user and system.
std::chrono::milliseconds processorTime(pid_t pid)
{
    // The command name may itself hold spaces and parentheses, which is why the last ')' is
    // searched for. Skipping it and the space behind it makes the process state field 1.
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command name, which ends with the last ')': utime and stime are
    // the 12th and 13th of them.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12)
            ticks += std::stol(field);
    // At 100 ticks a second, 15 ticks become 150 ms, so the result moves in steps of 10 ms.
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

TEST_F(Program, ServesMbpollOverTcpAtThePrintedPlace)
{
    // Both modules share one endpoint, so only the unit ID in each request decides which of them
    // answers.
    startProgram({"--line", "410@1", "--tcp", ownLoopbackAddress(93) + ":0=470@1,410@2"});
    EXPECT_NE(m_printed.find("model 470, unit 1"), std::string::npos) << m_printed;
    EXPECT_NE(m_printed.find("model 410, unit 2"), std::string::npos) << m_printed;

    Finished inputs = mbpollTcp({"-a", "2", "-t", "1", "-r", "1", "-c", "16"});
    ASSERT_EQ(inputs.exitCode, 0) << inputs.output;
    EXPECT_EQ(polledValues(inputs.output).size(), 16u);

    // Only coil 3 is written. Reading coils 1 to 4 afterwards shows both that the neighbours
    // stayed 0 and that the reference was not shifted by one.
    ASSERT_EQ(mbpollTcp({"-a", "2", "-t", "0", "-r", "3", "1"}).exitCode, 0);
    Finished coils = mbpollTcp({"-a", "2", "-t", "0", "-r", "1", "-c", "4"});
    EXPECT_EQ(polledValues(coils.output), (std::map<int, int>{{1, 0}, {2, 0}, {3, 1}, {4, 0}}));

    // 4095 is the highest code the 470's outputs take.
    ASSERT_EQ(mbpollTcp({"-a", "1", "-t", "4", "-r", "1", "1234", "4095"}).exitCode, 0);
    Finished daCodes = mbpollTcp({"-a", "1", "-t", "4", "-r", "1", "-c", "2"});
    EXPECT_EQ(polledValues(daCodes.output), (std::map<int, int>{{1, 1234}, {2, 4095}}));

    Finished missing = mbpollTcp({"-a", "1", "-t", "1", "-r", "9"});  // the 470 has 8 inputs
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_NE(missing.output.find("Illegal data address"), std::string::npos) << missing.output;
}

TEST_F(Program, ServesMbpollOnTheLineAndFollowsARateChange)
{
    startProgram({"--line", "410@1,420@2"});
    ASSERT_FALSE(m_linePath.empty()) << m_printed;

    // Input register 1001 holds the model number, so the reading tells which module on the line
    // answered.
    Finished model = mbpollLine("9600", {"-a", "2", "-t", "3", "-r", "1001"});
    EXPECT_EQ(polledValues(model.output), (std::map<int, int>{{1001, 420}})) << model.output;

    ASSERT_EQ(mbpollLine("9600", {"-a", "2", "-t", "0", "-r", "5", "1"}).exitCode, 0);
    Finished coil = mbpollLine("9600", {"-a", "2", "-t", "0", "-r", "5"});
    EXPECT_EQ(polledValues(coil.output), (std::map<int, int>{{5, 1}}));

    // All four values differ from the defaults 1, 247, 1 and 10, so a write that was lost could
    // not pass the read below.
    ASSERT_EQ(mbpollLine("9600", {"-a", "1", "-t", "4", "-r", "300", "2", "200", "4", "9"}).exitCode, 0);
    Finished constraints = mbpollLine("9600", {"-a", "1", "-t", "4", "-r", "300", "-c", "4"});
    EXPECT_EQ(polledValues(constraints.output),
              (std::map<int, int>{{300, 2}, {301, 200}, {302, 4}, {303, 9}}));

    // Baud code 6 (19200) and parity none, answered at 9600; from then on only 19200 works.
    ASSERT_EQ(mbpollLine("9600", {"-a", "1", "-t", "4", "-r", "1102", "6", "0"}).exitCode, 0);
    // Only the exit code is looked at, because a module listening at another rate sends nothing to
    // parse and mbpoll runs into its timeout.
    EXPECT_NE(mbpollLine("9600", {"-a", "1", "-t", "3", "-r", "1001"}).exitCode, 0);
    Finished moved = mbpollLine("19200", {"-a", "1", "-t", "3", "-r", "1001"});
    EXPECT_EQ(polledValues(moved.output), (std::map<int, int>{{1001, 410}})) << moved.output;
    // The other module stayed at 9600.
    EXPECT_EQ(mbpollLine("9600", {"-a", "2", "-t", "3", "-r", "1001"}).exitCode, 0);
}

TEST_F(Program, EndsCleanlyOnEveryStopSignal)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        startProgram({"--tcp", ownLoopbackAddress(93) + ":0=410@1"});
        m_program->signal(signal);
        // startProgram has read everything up to the "Serving" line, so this must be the very next
        // line printed.
        EXPECT_EQ(m_program->readLine(5s), "Stopped.");
        EXPECT_EQ(m_program->wait(5s), 0);
        // Looked at only after wait has seen the process end, when its tidying up is over.
        EXPECT_NE(access(m_controlSocket.c_str(), F_OK), 0) << "the socket file outlived the simulator";
    }
}

// Its control socket lies where only its user can reach it, whatever others put in /tmp.
TEST_F(Program, PrintsAControlSocketInAPrivateFolder)
{
    startProgram({"--tcp", ownLoopbackAddress(93) + ":0=410@1"});
    ASSERT_FALSE(m_controlSocket.empty()) << m_printed;
    const std::filesystem::path folder = std::filesystem::path(m_controlSocket).parent_path();
    struct stat status{};
    ASSERT_EQ(stat(folder.c_str(), &status), 0) << folder;
    EXPECT_EQ(status.st_uid, getuid());
    // The mask drops the file type bits that st_mode also carries. With 0700 only the owner may
    // list or enter the folder.
    EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    // The narrow permissions must not lock out the user's own control client.
    Finished list = runProgram({kProgram, "ctl", "--socket", m_controlSocket, "list"}, 5s);
    EXPECT_EQ(list.exitCode, 0) << list.output;
    m_program->signal(SIGTERM);
    EXPECT_EQ(m_program->wait(5s), 0);
    // The name tells a folder made for this run, which has to go with it, from any other folder,
    // about which nothing is checked.
    if (folder.filename().string().starts_with("velkorsim-")) {
        EXPECT_FALSE(std::filesystem::exists(folder)) << "the folder made for the socket outlived the simulator";
    }
}

// Out of descriptors, with clients waiting on the TCP endpoint and the control socket, it
// rests instead of trying to accept them over and over; once descriptors are free it serves.
TEST_F(Program, RestsWhileOutOfDescriptors)
{
    // prlimit sets the soft and the hard limit to 20 open files and then runs velkorsim in its own
    // process. The limit therefore holds from the start, and the child's pid is that of the
    // simulator.
    startProgram({"--tcp", ownLoopbackAddress(98) + ":0=410@1"}, {"prlimit", "--nofile=20:20"});
    const uint16_t port = static_cast<uint16_t>(std::stoi(m_tcpPort));
    // The kernel completes a connection as soon as it is in the listen backlog, so these clients
    // connect even though the simulator has no descriptor left to accept them with.
    std::vector<std::unique_ptr<RawTcp>> clients;
    for (int i = 0; i < 20; ++i)  // more than the descriptors left, fewer than the backlog takes
        clients.push_back(std::make_unique<RawTcp>(m_tcpAddress, port));
    std::vector<int> controlClients;
    for (int i = 0; i < 2; ++i) {
        controlClients.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying one byte less than the array holds keeps the zero from the initialiser as
        // terminator.
        std::strncpy(address.sun_path, m_controlSocket.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(connect(controlClients.back(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    // Gives the simulator time to accept what it can and reach its limit, so that this work stays
    // out of the measurement.
    std::this_thread::sleep_for(300ms);

    const auto before = processorTime(m_program->pid());
    std::this_thread::sleep_for(2s);
    const auto used = processorTime(m_program->pid()) - before;
    // 200 ms in 2 s is a tenth of one processor, while a loop that retried without pause would use
    // close to 2000 ms.
    EXPECT_LT(used, 200ms) << "it spent " << used.count() << " ms of processor time in 2 s doing nothing";

    // Destroying the clients closes their sockets, which lets the simulator free its descriptors.
    // The poll below then needs one of them for a new connection.
    clients.clear();
    for (int fd : controlClients)
        close(fd);
    Finished model = mbpollTcp({"-a", "1", "-t", "3", "-r", "1001"});
    EXPECT_EQ(polledValues(model.output), (std::map<int, int>{{1001, 410}})) << model.output;
}

TEST_F(Program, DemoLeavesNoFileOnEveryStopSignal)
{
    // This test program's own folder for simulated USB devices, which velkorsim inherits.
    const std::filesystem::path usbFolder = corvex::simulatedUsbDirectory();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // startProgram appends to this text, and the search below takes the first match, so
        // without clearing it the second pass would look at the first pass's socket.
        m_printed.clear();
        startProgram({"--demo"});
        std::smatch control;
        // The match points into m_printed, which therefore must not change until control[1] has
        // been used for the last time.
        ASSERT_TRUE(std::regex_search(m_printed, control, std::regex(R"((?:^|\n)control socket (\S+) )")))
            << m_printed;
        // Without this check, a demo that announced no device at all could pass the last check of
        // the loop.
        ASSERT_FALSE(std::filesystem::is_empty(usbFolder)) << "the demo announced no USB device";
        m_program->signal(signal);
        EXPECT_EQ(m_program->wait(5s), 0);
        EXPECT_FALSE(std::filesystem::exists(control[1].str())) << control[1];
        // The folder itself has to go, not just its content, so the next pass depends on the demo
        // making it anew.
        EXPECT_FALSE(std::filesystem::exists(usbFolder)) << "announced USB devices are left in " << usbFolder;
    }
}

TEST_F(Program, DemoSetIsReachable)
{
    startProgram({"--demo"});
    for (const char* module : {"model 410, slave ID 1", "model 462, slave ID 4", "model 6520, slave ID 8",
                               "model 110, slave ID 10", "model 420, slave ID 42, 19200 baud, even parity",
                               "model 410 (Ethernet), unit 1",
                               "model 470 (a serial module behind a gateway), unit 2"})
        EXPECT_NE(m_printed.find(module), std::string::npos) << module;
    // The demo presets its inputs, so the values are fixed: inputs 1 and 3 of this unit are on,
    // and register 2 of slave 6 on the line reads 512.
    Finished inputs = mbpollTcp({"-a", "1", "-t", "1", "-r", "1", "-c", "4"});
    EXPECT_EQ(polledValues(inputs.output), (std::map<int, int>{{1, 1}, {2, 0}, {3, 1}, {4, 0}}))
        << inputs.output;
    Finished reading = mbpollLine("9600", {"-a", "6", "-t", "3", "-r", "2"});
    EXPECT_EQ(polledValues(reading.output), (std::map<int, int>{{2, 512}})) << reading.output;
}

TEST_F(Program, IsDrivenThroughItsControlSocket)
{
    // An array rather than a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char folder[] = "/tmp/velkorsim-control-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string socket = std::string(folder) + "/control.sock";
    startProgram({"--tcp", ownLoopbackAddress(95) + ":0=470@1", "--control", socket});
    EXPECT_NE(m_printed.find("control socket " + socket), std::string::npos) << m_printed;
    // Puts the fixed words in front, so {"list"} runs as `velkorsim ctl --socket PATH list`.
    auto ctl = [&](std::vector<std::string> words) {
        words.insert(words.begin(), {kProgram, "ctl", "--socket", socket});
        return runProgram(words, 5s);
    };

    Finished list = ctl({"list"});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    std::smatch id;
    // The module's number is taken from the list, as the simulator assigns it. The match points
    // into list.output, so `list` has to outlive `id`.
    ASSERT_TRUE(std::regex_search(list.output, id, std::regex(R"("module": (\d+), "model": 470)"))) << list.output;
    const std::string module = "module=" + id[1].str();

    EXPECT_EQ(ctl({"set_ad", module, "channel=3", "raw=1234"}).exitCode, 0);
    Finished reading = mbpollTcp({"-a", "1", "-t", "3", "-r", "3"});
    EXPECT_EQ(polledValues(reading.output), (std::map<int, int>{{3, 1234}})) << reading.output;

    // The other way to give a command: one word of JSON instead of a name followed by key=value
    // words.
    EXPECT_EQ(ctl({R"({"cmd": "set_fault", )" + std::string(R"("module": )") + id[1].str() +
                   R"(, "fault": "exception", "code": 4})"}).exitCode, 0);
    EXPECT_NE(mbpollTcp({"-a", "1", "-t", "3", "-r", "3"}).exitCode, 0);
    EXPECT_EQ(ctl({"clear_fault", module}).exitCode, 0);
    Finished record = ctl({"requests"});
    // Function 4 reads input registers, and address 2 is register 3 as sent on the wire. The entry
    // also names the fault that was in force when the request came.
    EXPECT_NE(record.output.find(R"("function": 4, "address": 2, "count": 1, "data": "", "fault": "exception")"),
              std::string::npos) << record.output;

    Finished refused = ctl({"set_ad", module, "channel=99", "raw=1"});
    // Exit code 1 means that the simulator answered and refused. The call below, to a socket
    // nobody serves, gives 2.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.output.find("\"ok\": false"), std::string::npos) << refused.output;
    EXPECT_EQ(runProgram({kProgram, "ctl", "--socket", std::string(folder) + "/nobody.sock", "list"}, 5s).exitCode, 2);

    m_program->signal(SIGTERM);
    EXPECT_EQ(m_program->wait(5s), 0);
    EXPECT_NE(access(socket.c_str(), F_OK), 0) << "the socket file outlived the simulator";
    // rmdir removes only an empty folder, so it comes after the simulator has taken its socket
    // away.
    rmdir(folder);
}

// Builds its mbpoll command by hand, because mbpollTcp passes -p and the point here is to reach
// the port without naming it.
TEST_F(Program, ServesTheStandardPortAsRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "binding TCP port 502 needs root";
    startProgram({"--tcp", ownLoopbackAddress(94) + ":502=420@3"});
    EXPECT_EQ(m_tcpPort, "502");
    // mbpoll's own default port is 502.
    Finished model = runProgram({"mbpoll", "-1", "-o", "0.5", "-a", "3", "-t", "3", "-r", "1001", m_tcpAddress}, 5s);
    EXPECT_EQ(polledValues(model.output), (std::map<int, int>{{1001, 420}})) << model.output;
}

TEST(ProgramArguments, HelpAndRefusals)
{
    Finished help = runProgram({kProgram, "--help"}, 5s);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("Usage: velkorsim"), std::string::npos);
    EXPECT_NE(help.output.find("9244"), std::string::npos);  // the models it can play

    struct Case {
        std::vector<std::string> arguments;
        std::string complaint;
    };
    // Each complaint is a fragment looked for in the error text, so the wording around it may
    // change. "--demo 410" is in the list because --demo takes no value, which leaves 410 to be
    // read as an option.
    const Case refused[] = {
        {{}, "nothing to simulate"},
        {{"--line"}, "needs a value"},
        {{"--line", "999"}, "model 999"},
        {{"--line", "410@0"}, "1 to 247"},
        {{"--line", "410@1,420@1"}, "given twice"},
        {{"--line", "410x"}, "not MODEL"},
        {{"--tcp", "127.0.0.1=410"}, "ADDRESS:PORT"},
        {{"--tcp", "127.0.0.1:99999=410"}, "ADDRESS:PORT"},
        {{"--line", "410,"}, "not MODEL"},
        {{"--usb"}, "needs a value"},
        {{"--usb", "8111@3"}, "takes no slave ID"},
        {{"--usb", "8111,99"}, "model 99"},
        {{"--tcp"}, "needs a value"},
        {{"--tcp", "127.0.0.1:0="}, "not MODEL"},
        {{"--firmware"}, "needs a value"},
        {{"--demo", "410"}, "unknown option \"410\""},
        {{"--serial"}, "unknown option"},
    };
    // The parser is called directly, so no process is started for each case. The exit codes are
    // checked on the real program further down.
    for (const Case& c : refused) {
        auto plan = parseCommandLine(c.arguments);
        ASSERT_FALSE(plan) << c.complaint;
        EXPECT_NE(plan.error().find(c.complaint), std::string::npos) << plan.error();
    }

    Finished badAddress = runProgram({kProgram, "--tcp", "300.1.1.1:0=410"}, 5s);
    // An address that cannot be used ends the program with 1, a command line that does not parse
    // with 2.
    EXPECT_EQ(badAddress.exitCode, 1);
    EXPECT_NE(badAddress.output.find("not a dotted IPv4 address"), std::string::npos) << badAddress.output;
    EXPECT_EQ(runProgram({kProgram, "--line"}, 5s).exitCode, 2);
}

TEST(ProgramArguments, ModulesDefaultToSlave247)
{
    auto plan = parseCommandLine(std::vector<std::string>{"--line", "410,420@2", "--tcp", "127.0.0.1:0=470"});
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->lines.size(), 1u);
    // The default applies to each module by itself: 410 gets 247 although 420 in the same value
    // names its own ID.
    EXPECT_EQ(plan->lines[0].modules[0].slaveId, 247);
    EXPECT_EQ(plan->lines[0].modules[1].slaveId, 2);
    EXPECT_EQ(plan->endpoints[0].address, "127.0.0.1");
    EXPECT_EQ(plan->endpoints[0].port, 0);
    EXPECT_EQ(plan->endpoints[0].modules[0].model, 470);
}

TEST(ProgramArguments, UsbFirmwareAndDemoAreTaken)
{
    auto plan = parseCommandLine(
        std::vector<std::string>{"--usb", "8111,8126", "--usb", "8113", "--firmware", "127.0.0.5", "--demo"});
    ASSERT_TRUE(plan) << plan.error();
    // The --usb options add up in the order given, 8111, 8126 and 8113, and the demo then appends
    // 8111 and 8126. The same model may thus appear twice.
    EXPECT_EQ(plan->usbDevices, (std::vector<uint16_t>{8111, 8126, 8113, 8111, 8126}));
    EXPECT_EQ(plan->firmwareAddresses, std::vector<std::string>{"127.0.0.5"});
    EXPECT_TRUE(plan->demo);
    // Without a --tcp option, this one endpoint is the demo's.
    ASSERT_EQ(plan->endpoints.size(), 1u);
    EXPECT_TRUE(plan->endpoints[0].anyPortWillDo);
}

} // namespace
} // namespace velkorsim::testing
