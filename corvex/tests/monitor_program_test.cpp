// corvex-monitor as a person or a script runs it: listening on a second port of a simulated
// line while mbpoll drives it, and driving a link of its own.
#include "child_process.h"
#include "monitor_command_line.h"

#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace corvex::testing {
namespace {

using namespace std::chrono_literals;
using velkorsim::testing::ChildProcess;
using velkorsim::testing::Finished;
using velkorsim::testing::runProgram;

// Runs the built monitor as a child process and checks its exit code and what it prints. In the
// listening tests the monitor starts first, mbpoll then acts as master on the line's other port,
// the records are read one by one, and SIGINT ends the monitor. In the driving tests the monitor
// is the master itself, ends on its own, and its whole output is searched. The command line is
// also tested by calling the parser directly.
const std::string kProgram = CORVEX_MONITOR_PROGRAM;

class MonitorProgram : public ::testing::Test {
protected:
    // Makes a line with one module, slave 2, and two ports: m_port for whoever is master and
    // m_listeningPort for the monitor. The tests count on slave 2 being there and on slave 9 being
    // absent.
    void SetUp() override
    {
        velkorsim::Result<velkorsim::TransportId> line = m_sim.openLine();
        ASSERT_TRUE(line) << line.error();
        ASSERT_TRUE(m_sim.addModule(*line, 420, {.slaveId = 2}));
        ASSERT_TRUE(m_sim.setWireTime(*line, true));
        velkorsim::Result<std::string> listening = m_sim.addListeningPort(*line);
        ASSERT_TRUE(listening) << listening.error();
        m_listeningPort = *listening;
        ASSERT_TRUE(m_sim.start());
        m_port = *m_sim.linePath(*line);
    }

    velkorsim::Simulator m_sim;
    std::string m_port;
    std::string m_listeningPort;
};

TEST_F(MonitorProgram, ListeningOnASecondPortPrintsWhatAnotherMasterAndTheModulesExchange)
{
    ChildProcess monitor({kProgram, "--listen", m_listeningPort, "--json"});
    ASSERT_TRUE(monitor.started());
    std::this_thread::sleep_for(1s);  // until it has the port open: what came before is not its to hear
    // -t 1 reads discrete inputs: slave 2 has only 16, so it refuses 1001-1005 and mbpoll fails.
    for (auto [function, exitCode] : {std::pair{"1", 1}, std::pair{"3", 0}}) {
        // The reference given with -r counts from 1, so 1001 is address 1000 on the wire. Type 3
        // reads input registers, and five of them from there are what the decoder calls module
        // information. With -1 mbpoll asks once and ends, so each run makes one exchange.
        const Finished polled = runProgram({"mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-a", "2", "-t", function,
                                            "-r", "1001", "-c", "5", "-1", "-o", "1", m_port}, 10s);
        ASSERT_EQ(polled.exitCode, exitCode) << polled.output;
    }
    const std::string expected[] = {
        R"("direction":"request","unit":2,"function":4,"meaning":"module information of slave 2","outcome":"sent")",
        R"("direction":"reply","unit":2,"function":4,"meaning":"module information of slave 2","outcome":"answer")",
    };
    // An exception reply holds only a function and a code. The input numbers in its meaning must
    // therefore come from the request that the monitor saw before it.
    const std::string refused[] = {
        R"("meaning":"read discrete inputs 1001-1005 of slave 2","outcome":"sent")",
        R"("meaning":"read discrete inputs 1001-1005 of slave 2","outcome":"exception","exception":2)",
    };
    // The refused poll ran first, so its two records come first, then the two of the poll that
    // succeeded. Each exchange prints its request before its reply, and reading in another order
    // would fail.
    for (const std::string& part : refused) {
        const std::optional<std::string> line = monitor.readLine(5s);
        ASSERT_TRUE(line);
        EXPECT_NE(line->find(part), std::string::npos) << *line;
    }
    for (const std::string& part : expected) {
        const std::optional<std::string> line = monitor.readLine(5s);
        ASSERT_TRUE(line);
        EXPECT_NE(line->find(part), std::string::npos) << *line;
    }
    // SIGINT is the ordinary way to stop listening, hence exit code 0 and not death by signal.
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(5s), 0);
}

// mbpoll asks slave 9, which is not on the line, and gives up after 0.2 s, well before the
// listener would: each time it asks again, or asks something else, the listener must see a
// new request and the one before it unanswered, never a reply made of the request.
TEST_F(MonitorProgram, AMasterAskingAnAbsentSlaveAgainGetsNoAnswerFromItsOwnRequests)
{
    ChildProcess monitor({kProgram, "--listen", m_listeningPort, "--json"});
    ASSERT_TRUE(monitor.started());
    std::this_thread::sleep_for(1s);  // until it has the port open
    // Options, and the values to write after the port.
    const std::pair<std::vector<std::string>, std::vector<std::string>> asks[] = {
        {{"-t", "4", "-r", "1"}, {}},     // read holding register 1,
        {{"-t", "4", "-r", "1"}, {}},     // and again
        {{"-t", "4", "-r", "1"}, {"5"}},  // write holding register 1,
        {{"-t", "4", "-r", "2"}, {"6"}},  // then register 2
        {{"-u"}, {}},                     // report server ID (function 17),
        {{"-u"}, {}},                     // and again
    };
    // mbpoll takes the values to write after the port, so options and values are kept apart and
    // the port goes between them. A command without values is a read, or the server ID report.
    for (const auto& [options, values] : asks) {
        std::vector<std::string> command = {"mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-a", "9", "-1", "-o", "0.2"};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(m_port);
        command.insert(command.end(), values.begin(), values.end());
        const Finished polled = runProgram(command, 10s);
        // (mbpoll -u exits 0 all the same.)
        ASSERT_NE(polled.output.find("timed out"), std::string::npos) << "slave 9 is not there to answer: " << polled.output;
    }
    // Six asks make twelve records: even ones are requests and odd ones the time-outs that close
    // them, so records 2 and 3 belong to the second ask. No request follows the last ask, so its
    // time-out has to come from the listener's own waiting, within the 5 s allowed here.
    for (size_t i = 0; i < 2 * std::size(asks); ++i) {
        const std::optional<std::string> line = monitor.readLine(5s);
        ASSERT_TRUE(line) << "record " << i;
        const char* expected = i % 2 == 0 ? R"("direction":"request","unit":9,)" : R"("direction":"reply","unit":9,)";
        EXPECT_NE(line->find(expected), std::string::npos) << *line;
        EXPECT_NE(line->find(i % 2 == 0 ? R"("outcome":"sent")" : R"("outcome":"time-out")"), std::string::npos) << *line;
    }
    monitor.signal(SIGINT);
    EXPECT_EQ(monitor.wait(5s), 0);
}

TEST_F(MonitorProgram, DrivingALinkPrintsItsOwnExchangesAndTimeOuts)
{
    // The monitor opens m_port itself here, as the only master on the line.
    const Finished answered = runProgram({kProgram, "--drive", "varnholt_rtu://" + m_port, "--slave", "2", "--read",
                                          "discrete-inputs:1-8"}, 10s);
    EXPECT_EQ(answered.exitCode, 0);
    // The bytes are slave 2, function 2, address 0 and count 8. The match stops before the CRC.
    EXPECT_NE(answered.output.find("-> slave 2  read discrete inputs 1-8 of slave 2  sent  [02 02 00 00 00 08"),
              std::string::npos) << answered.output;
    // One data byte follows the byte count 01; its value depends on the input pins and is left
    // out.
    EXPECT_NE(answered.output.find("<- slave 2  read discrete inputs 1-8 of slave 2  answer  [02 02 01"),
              std::string::npos) << answered.output;

    // Without --read the monitor asks for module information. Silence is a result to print, not a
    // failure of the program: the exit code stays 0 and the empty brackets show that no byte came.
    const Finished silent = runProgram({kProgram, "--drive", "varnholt_rtu://" + m_port, "--slave", "9"}, 10s);
    EXPECT_EQ(silent.exitCode, 0);
    EXPECT_NE(silent.output.find("<- slave 9  module information of slave 9  time-out  []"), std::string::npos)
        << silent.output;
}

// A web server where a module was expected: whatever it is sent, it answers with an error
// page, on a loopback address of this process's own.
class WebServer {
public:
    // The address is made from the process ID, so test processes running side by side rarely share
    // one: PID 4660 gives 18 and 52 as its last two numbers. The socket listens before the
    // constructor returns, so a client may connect even if the thread has not yet reached accept.
    WebServer()
    {
        m_address = "127.83." + std::to_string(getpid() / 256 % 256) + "." + std::to_string(getpid() % 256);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, m_address.c_str(), &address.sin_addr);
        socklen_t length = sizeof address;
        m_listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is still 0 when bind is called, so the system picks a free one, and getsockname
        // writes it back into the same structure. The order matters, and the first failure skips
        // the rest.
        if (bind(m_listening, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listening, 1) != 0 ||
            getsockname(m_listening, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no web server on " << m_address;
        m_port = ntohs(address.sin_port);
        // Started last, once m_listening is set, because the thread uses it at once. It serves one
        // client and ends.
        m_serving = std::thread([this] {
            const int client = accept(m_listening, nullptr, nullptr);
            if (client < 0)
                return;
            char request[64];
            // Read once and not looked at, since the answer is the same whatever was asked.
            [[maybe_unused]] ssize_t heard = read(client, request, sizeof request);
            const std::string page = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
            [[maybe_unused]] ssize_t sent = write(client, page.data(), page.size());
            close(client);
        });
    }
    ~WebServer()
    {
        // Without this, join would wait for ever if no client had come. The socket is closed only
        // after the join, so the thread never calls accept on a descriptor that is already closed.
        shutdown(m_listening, SHUT_RDWR);  // ends an accept still waiting
        m_serving.join();
        close(m_listening);
    }

    std::string connection() const { return "varnholt_tcp://" + m_address + ":" + std::to_string(m_port); }

private:
    std::string m_address;
    uint16_t m_port = 0;
    int m_listening = -1;
    std::thread m_serving;
};

TEST(MonitorDriving, AnAnswerInAnotherProtocolIsABadReplyNotAWrongUnit)
{
    WebServer web;
    const Finished driven = runProgram({kProgram, "--drive", web.connection(), "--slave", "1"}, 10s);
    EXPECT_EQ(driven.exitCode, 0);
    // The bytes spell "HTTP/1.". Taken as a Modbus TCP header, 54 50 stands where the protocol
    // number must be 0, and 2E would be unit 46. Judging the unit first would report a wrong unit,
    // so the protocol number has to be checked before it.
    EXPECT_NE(driven.output.find("<- slave 1  module information of slave 1  bad reply  [48 54 54 50 2F 31 2E"),
              std::string::npos) << driven.output;
}

TEST_F(MonitorProgram, ReadsUpToTheLastNumberModbusHas)
{
    const Finished driven = runProgram({kProgram, "--drive", "varnholt_rtu://" + m_port, "--slave", "2", "--read",
                                        "input-registers:65536"}, 10s);
    EXPECT_EQ(driven.exitCode, 0) << driven.output;
    // Number 65536 is address 0xFFFF, the highest that 16 bits hold, so the number itself needs a
    // wider type or it would wrap to 0. Only the request is checked, not what the module makes of
    // it.
    EXPECT_NE(driven.output.find("-> slave 2  read input register 65536 of slave 2  sent  [02 04 FF FF 00 01"),
              std::string::npos) << driven.output;
}

TEST(MonitorCommandLine, WrongCommandsSayWhy)
{
    // Each row pairs a command with a part of the message it must give. Limits are tried just past
    // the edge: slave 248, number 0, number 65537, and 2001 inputs where one read takes 2000.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "give --listen PORT, --drive CONNECTION or --gateway LINE"},
        {{"--listen", "ttyS0", "--drive", "varnholt_tcp://127.0.0.1"}, "give one of --listen, --drive and --gateway"},
        {{"--listen", "ttyS0", "--rate", "9601"}, "is not a rate of the baud list"},
        {{"--listen", "ttyS0", "--parity", "mark"}, "is not a parity"},
        {{"--listen", "ttyS0", "--slave", "3"}, "do not go with --listen"},
        {{"--drive", "varnholt_tcp://127.0.0.1", "--slave", "248"}, "is not a slave ID"},
        {{"--drive", "varnholt_tcp://127.0.0.1", "--read", "coils:0-3"}, "is not a read"},
        {{"--drive", "varnholt_tcp://127.0.0.1", "--read", "relays:1"}, "is not a read"},
        {{"--drive", "varnholt_tcp://127.0.0.1", "--read", "coils:65536-65537"}, "numbers from 1 to 65536"},
        {{"--drive", "varnholt_tcp://127.0.0.1", "--read", "holding-registers:1-200"},
         "asks for 200 holding-registers: one read takes at most 125"},
        {{"--drive", "varnholt_tcp://127.0.0.1", "--read", "discrete-inputs:1-2001"}, "one read takes at most 2000"},
        {{"--listen"}, "needs a value"},
        {{"--listen", "ttyS0", "--socket", "/run/x"}, "--socket goes with --gateway alone"},
        {{"--gateway", "hall", "--rate", "9600"}, "--gateway takes only --socket and --json"},
        {{"--gateway", ""}, "--gateway needs the name of a line of the gateway"},
        {{"--gateway", "hall", "--socket", ""}, "--socket needs the path of the gateway's status socket"},
    };
    for (const auto& [arguments, error] : cases) {
        const auto parsed = monitor::parseCommandLine(arguments);
        // The parser returns either an error text or a command. This must hold before std::get
        // below, which would throw on the other kind.
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << error;
        EXPECT_NE(std::get<std::string>(parsed).find(error), std::string::npos) << std::get<std::string>(parsed);
    }
    // The range 3-4 becomes first 3 and count 4 - 3 + 1 = 2. Zero rounds is accepted as a value
    // and not taken for a missing one.
    const auto parsed = monitor::parseCommandLine(std::vector<std::string>{
        "--drive", "varnholt_rtu://ttyS0", "--read", "holding-registers:3-4", "--rounds", "0", "--json"});
    ASSERT_TRUE(std::holds_alternative<monitor::MonitorCommand>(parsed));
    const auto& drive = std::get<monitor::DriveCommand>(std::get<monitor::MonitorCommand>(parsed).what);
    EXPECT_EQ(drive.readType, HOLDING_REGISTERS);
    EXPECT_EQ(drive.first, 3);
    EXPECT_EQ(drive.count, 2);
    EXPECT_EQ(drive.rounds, 0u);
}

} // namespace
} // namespace corvex::testing
