// corvex-gateway as a program in front of a simulated line with wire time, driven by raw
// Modbus TCP clients, mbpoll, pymodbus and the library's own TCP link at once.
#include "shared_line.h"

#include <corvex/CorvexW32.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>
#include <thread>

namespace gateway::testing {
namespace {

using namespace std::chrono_literals;
using velkorsim::testing::runProgram;
using Bytes = std::vector<uint8_t>;

// Input registers 1001-1005, the module information.
const Bytes kReadModuleInfo{0x04, 0x03, 0xE8, 0x00, 0x05};

// Modbus TCP sends the high byte first: 0xBE, 0xEF gives 0xBEEF.
uint16_t transactionOf(const Bytes& frame)
{
    return static_cast<uint16_t>(frame[0] << 8 | frame[1]);
}

// Skips the seven header bytes: transaction, protocol and length of two bytes each, then the unit.
// What is left starts with the function code.
Bytes pduOf(const Bytes& frame)
{
    return {frame.begin() + 7, frame.end()};
}

// Bytes 7 and 8 are the function code and the byte count, so the first register read starts at
// byte 9. For kReadModuleInfo that is register 1001, the one modelCode reads from the simulator.
uint16_t modelOf(const Bytes& frame)
{
    return static_cast<uint16_t>(frame[9] << 8 | frame[10]);
}

// Puts a fresh gateway in front of the simulated line for each test. Tests that must set something
// up before the program starts use SharedLine directly, as GatewayService does.
class Gateway : public SharedLine {
protected:
    void SetUp() override
    {
        SharedLine::SetUp();
        // Up to the hard limit, for the thousand connections; the gateway inherits it.
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        // A fatal assertion in the base SetUp returns only from that function, so its failure has
        // to be looked for here before a gateway is started on a half-built line.
        if (!HasFailure())
            startGateway();
    }

    uint16_t modelCode(uint8_t unit) const
    {
        // Units count from 1 and m_modules from 0. Reading the simulator directly gives the tests
        // an expected value that did not pass through the gateway.
        return *m_sim.inputRegister(m_modules[unit - 1], 1001);
    }

    // A request through the port and its whole reply frame.
    Bytes ask(uint16_t port, uint16_t transaction, uint8_t unit, const Bytes& pdu) const
    {
        // Each call opens a connection of its own, so requests made this way share no client queue
        // or counters with a test's other clients.
        RawClient client(m_address, port);
        EXPECT_TRUE(client.connected());
        client.sendRequest(transaction, unit, pdu);
        return client.receive().value_or(Bytes{});
    }
};

TEST_F(Gateway, AnswersEachUnitOnBothPortsKeepingTheTransactionId)
{
    for (uint16_t port : {m_linePort, m_sharedPort}) {
        for (uint8_t unit : {kDigitalUnit, kRelayUnit, kAnalogUnit}) {
            const Bytes reply = ask(port, 0xBEEF, unit, kReadModuleInfo);
            // Seven header bytes, function code and byte count, then five registers of two bytes:
            // 19 in all. The check also stops the test before the lines below index into an empty
            // frame.
            ASSERT_EQ(reply.size(), 7u + 2 + 10) << "unit " << int(unit) << " on port " << port;
            EXPECT_EQ(transactionOf(reply), 0xBEEF);
            EXPECT_EQ(reply[6], unit);
            EXPECT_EQ(modelOf(reply), modelCode(unit));
        }
    }
}

TEST_F(Gateway, RefusesWhatNoModuleAnswersAndWhatNoLineServes)
{
    struct Case {
        uint16_t port;
        uint8_t unit;
        Bytes pdu;
        Bytes expected;
    };
    // An exception reply is the function code with its top bit set, then one code: 0x04 becomes
    // 0x84 and 0x2B becomes 0xAB. Code 0x0B says the target did not respond and 0x0A that there is
    // no path to it, so the same absent unit gets a different answer on each port.
    const std::vector<Case> cases = {
        {m_linePort, kAbsentUnit, kReadModuleInfo, {0x84, 0x0B}},        // nobody answers on the line
        {m_sharedPort, kAbsentUnit, kReadModuleInfo, {0x84, 0x0A}},      // no line has that unit
        {m_linePort, kRelayUnit, {0x2B, 0x0E, 0x01, 0x00}, {0xAB, 0x01}},  // a function it cannot carry
        {m_linePort, kRelayUnit, {0x04, 0x00, 0x00, 0x00, 0x01}, {0x84, 0x02}},  // the module's own exception
    };
    for (const Case& test : cases)
        EXPECT_EQ(pduOf(ask(test.port, 7, test.unit, test.pdu)), test.expected) << "unit " << int(test.unit);
}

TEST_F(Gateway, AClientWithTooManyRequestsWaitingIsToldTheGatewayIsBusy)
{
    // Sixteen are taken (waiting or on the line), and the rest are refused at once.
    RawClient client(m_address, m_linePort);
    // All twenty go out before a reply is read. The line's wire time keeps the first sixteen
    // unfinished while the last four arrive, which is what fills the queue.
    for (uint16_t transaction = 1; transaction <= 20; ++transaction)
        client.sendRequest(transaction, kRelayUnit, {0x03, 0x00, 0x00, 0x00, 0x01});
    std::vector<uint16_t> busy;
    // Refusals can overtake the answers still waiting for the line, so all twenty replies are read
    // and the busy ones, 0x83 0x06, are told apart by transaction ID.
    for (int reply = 0; reply < 20; ++reply) {
        std::optional<Bytes> frame = client.receive();
        ASSERT_TRUE(frame) << reply;
        if (pduOf(*frame) == Bytes{0x83, 0x06})
            busy.push_back(transactionOf(*frame));
    }
    EXPECT_EQ(busy, (std::vector<uint16_t>{17, 18, 19, 20}));
}

TEST_F(Gateway, ServesWaitingClientsInTurn)
{
    // Each client asks three times at once; they read different registers, so the line's
    // record shows whose request went out when.
    RawClient first(m_address, m_linePort);
    RawClient second(m_address, m_linePort);
    for (uint16_t transaction = 1; transaction <= 3; ++transaction)
        first.sendRequest(transaction, kRelayUnit, {0x03, 0x00, 0x00, 0x00, 0x01});
    for (uint16_t transaction = 1; transaction <= 3; ++transaction)
        second.sendRequest(transaction, kRelayUnit, {0x03, 0x00, 0x01, 0x00, 0x01});
    // Within one client the replies must come back in the order of its requests, whatever the
    // other client does.
    for (const RawClient* client : {&first, &second})
        for (uint16_t transaction = 1; transaction <= 3; ++transaction) {
            std::optional<Bytes> reply = client->receive();
            ASSERT_TRUE(reply);
            EXPECT_EQ(transactionOf(*reply), transaction);
        }
    // The first client reads address 0 and the second address 1. Plain arrival order would give 0,
    // 0, 0, 1, 1, 1; taking turns gives 0, 1, 0, 1, 0, 1.
    std::vector<uint16_t> order;
    for (const velkorsim::ServedRequest& request : m_sim.requests())
        if (request.function == 0x03)
            order.push_back(request.address);
    EXPECT_EQ(order, (std::vector<uint16_t>{0, 1, 0, 1, 0, 1}));
}

TEST_F(Gateway, MbpollPymodbusAndTheLibraryAtOnceEachGetTheirOwnAnswers)
{
    // Both tasks below use this string by reference. It is declared before their futures, whose
    // destructors wait for the tasks, so it outlives them even if an assertion ends the test
    // early.
    const std::string port = std::to_string(m_sharedPort);
    auto mbpoll = std::async(std::launch::async, [&] {
        int good = 0;
        for (int round = 0; round < 5; ++round) {
            // Rounds 0 to 4 write 0, 1, 0, 1, 0 to the first relay, each from a new mbpoll process
            // and so over a new connection.
            const auto value = std::to_string(round % 2);
            good += runProgram({"mbpoll", "-m", "tcp", "-p", port, "-a", "2", "-t", "0", "-r", "1", "-1", "-o", "3",
                                m_address, value},
                               10s)
                        .exitCode == 0;
        }
        return good;
    });
    auto pymodbus = std::async(std::launch::async, [&] {
        return runProgram({"/usr/bin/python3", PYMODBUS_CLIENT_SCRIPT, m_address, port, "3", "10"}, 30s);
    });
    CCorvexW32 link;
    std::string connection = "varnholt_tcp://" + m_address + ":" + port;
    ASSERT_EQ(link.Open(connection.data()), 0);
    int linkGood = 0;
    // The library's link works on this thread while the other two clients run. A round counts only
    // if the call succeeds and the model is the digital module's, so an answer meant for another
    // client would lower the count.
    for (int round = 0; round < 10; ++round) {
        module_info_s info{};
        linkGood += link.Ioctl(kDigitalUnit, IOCTL_GET_MODULE_INFO, &info) >= 0 && info.model_code == modelCode(kDigitalUnit);
    }
    EXPECT_EQ(linkGood, 10);
    EXPECT_EQ(mbpoll.get(), 5);
    const velkorsim::testing::Finished python = pymodbus.get();
    EXPECT_EQ(python.exitCode, 0);
    // The script was given unit 3 and ten rounds, and its output must be the analog module's model
    // code once per round and nothing else.
    std::string expected;
    for (int round = 0; round < 10; ++round)
        expected += std::to_string(modelCode(kAnalogUnit)) + "\n";
    EXPECT_EQ(python.output, expected);
    EXPECT_EQ(*m_sim.outputPin(m_modules[kRelayUnit - 1], 1), false);  // the last write was 0
}

TEST_F(Gateway, BroadcastsGoOutWithoutAnAnswer)
{
    RawClient client(m_address, m_linePort);
    client.sendRequest(1, 0, {0x05, 0x00, 0x00, 0xFF, 0x00});  // relay 1 on, on every module
    // Reads the relay back on the same connection. The reply 01 01 01 is the function, one data
    // byte and bit 0 set, so it proves that the module carried out the broadcast as well as that
    // no answer was sent for it.
    client.sendRequest(2, kRelayUnit, {0x01, 0x00, 0x00, 0x00, 0x01});
    std::optional<Bytes> reply = client.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(transactionOf(*reply), 2);  // the broadcast had none
    EXPECT_EQ(pduOf(*reply), (Bytes{0x01, 0x01, 0x01}));
}

TEST_F(Gateway, GarbageOrAWrongLengthDropsThatClientAlone)
{
    RawClient steady(m_address, m_linePort);
    // In the second frame the length field, 7, agrees with the bytes sent, but a read request has
    // only 6 after that field: unit, function, address and count. In the third, the letters "T "
    // fall where the protocol ID belongs and give 0x5420 instead of 0.
    const std::vector<Bytes> bad = {
        {0x00, 0x01, 0x12, 0x34, 0x00, 0x06, 0x02, 0x04, 0x00, 0x00, 0x00, 0x01},  // protocol id 0x1234
        {0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x02, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00},  // one byte too long
        {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'},
    };
    for (const Bytes& bytes : bad) {
        RawClient rogue(m_address, m_linePort);
        rogue.send(bytes);
        EXPECT_TRUE(rogue.closedByPeer());
        // The steady client was connected before the bad ones and asks again after each of them,
        // so a fault that closed other connections or stalled the line would show here.
        steady.sendRequest(5, kRelayUnit, kReadModuleInfo);
        std::optional<Bytes> reply = steady.receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(modelOf(*reply), modelCode(kRelayUnit));
    }
}

TEST_F(Gateway, AReplyForAClientThatLeftIsDroppedNotDeliveredToAnother)
{
    // The relay module's answer is held back, which leaves time for its client to go while the
    // request is still on the line.
    ASSERT_TRUE(m_sim.setFault(m_modules[kRelayUnit - 1], velkorsim::Fault::lateReply(300)));
    {
        RawClient leaving(m_address, m_linePort);
        leaving.sendRequest(1, kRelayUnit, kReadModuleInfo);
        // The client may leave only once the module has the request. Without this wait the
        // connection could close before anything reached the line, and no late reply would exist
        // to be dropped.
        ASSERT_TRUE(m_sim.waitForRequests(1, 5s));
    }
    RawClient staying(m_address, m_linePort);
    staying.sendRequest(2, kDigitalUnit, kReadModuleInfo);
    std::optional<Bytes> reply = staying.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(transactionOf(*reply), 2);
    EXPECT_EQ(modelOf(*reply), modelCode(kDigitalUnit));
    // The late reply must not turn up afterwards either, so the connection is watched a little
    // longer.
    EXPECT_FALSE(staying.receive(1000));
}

TEST_F(Gateway, ALineHandedOverRefusesItsClientsUntilTakenBack)
{
    RawClient client(m_address, m_linePort);
    // The gateway holds the suite's lock on the line, and says so to a program that wants it.
    CCorvexW32 updater;
    std::string connection = "varnholt_rtu://" + m_device;
    // The same connection string is tried before and after the release, so the gateway's hold on
    // the line is the only thing that differs.
    ASSERT_EQ(updater.Open(connection.data()), CORVEX_ERROR_PORT_IN_USE);
    EXPECT_NE(std::string(corvex_strerror(CORVEX_ERROR_PORT_IN_USE)).find("(corvex-gateway)"), std::string::npos)
        << corvex_strerror(CORVEX_ERROR_PORT_IN_USE);
    ASSERT_EQ(status("release hall"), "ok");
    // The "ok" above only acknowledges the command; the line counts as free once its state says
    // so.
    ASSERT_TRUE(waitForLineState("released"));
    // Now another program of the suite may open the line.
    EXPECT_EQ(updater.Open(connection.data()), 0);
    client.sendRequest(1, kRelayUnit, kReadModuleInfo);
    // The client's connection stays open during the handover and its request is refused with 0x0A,
    // no path, rather than left waiting.
    EXPECT_EQ(pduOf(client.receive().value_or(Bytes{})), (Bytes{0x84, 0x0A}));
    // The updater has to let go of the device before the gateway can open it again.
    updater.Close();
    ASSERT_EQ(status("take hall"), "ok");
    ASSERT_TRUE(waitForLineState("open"));
    client.sendRequest(2, kRelayUnit, kReadModuleInfo);
    // Without a reply, eleven zero bytes take its place: modelOf reads bytes 9 and 10, so it gives
    // 0 and the comparison fails instead of reading past the end.
    EXPECT_EQ(modelOf(client.receive().value_or(Bytes(11))), modelCode(kRelayUnit));
    EXPECT_EQ(status("release nowhere"), "error: no line \"nowhere\"");
}

TEST_F(Gateway, ALinePulledOutAndPutBackAnswersAgain)
{
    RawClient client(m_address, m_linePort);
    unplugLine();
    // Sent without waiting for the state to change, so the refusal must also come when the gateway
    // may not yet have noticed the loss.
    client.sendRequest(1, kRelayUnit, kReadModuleInfo);
    EXPECT_EQ(pduOf(client.receive().value_or(Bytes{})), (Bytes{0x84, 0x0A}));
    ASSERT_TRUE(waitForLineState("gone"));
    EXPECT_NE(status("status").find("\"reason\":\"" + m_device + " does not exist: is the adapter plugged in?\""),
              std::string::npos)
        << status("status");
    plugLineBackIn();
    ASSERT_TRUE(waitForLineState("open"));
    // The same connection is used as before the unplugging: losing the adapter must not cost the
    // clients theirs.
    client.sendRequest(2, kRelayUnit, kReadModuleInfo);
    std::optional<Bytes> reply = client.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(transactionOf(*reply), 2);
    EXPECT_EQ(modelOf(*reply), modelCode(kRelayUnit));
}

TEST_F(Gateway, CorvexMonitorWatchesTheLineWithoutTakingIt)
{
    velkorsim::testing::ChildProcess monitor(
        {CORVEX_MONITOR_PROGRAM, "--gateway", "hall", "--socket", m_statusSocket});
    ASSERT_TRUE(monitor.started());
    // The watch starts once the gateway has the monitor's request, maybe in the middle of an
    // exchange: until then frames pass unseen.
    std::optional<std::string> request;
    // At most twenty exchanges are made, one at a time, until the monitor shows a request. Lines
    // without "->", such as a reply whose request passed before the watch began, are skipped.
    for (uint16_t transaction = 1; transaction <= 20 && !request; ++transaction) {
        ask(m_linePort, transaction, kRelayUnit, kReadModuleInfo);
        while (std::optional<std::string> line = monitor.readLine(300ms))
            if (line->find("->") != std::string::npos) {
                request = line;
                break;
            }
    }
    ASSERT_TRUE(request);
    // 03 E8 is 1000, the address on the wire of register 1001. The text ends without a closing
    // bracket because the serial frame goes on with its checksum.
    EXPECT_NE(request->find("-> slave 2  module information of slave 2  sent  [02 04 03 E8 00 05"), std::string::npos)
        << *request;
    // The loop stopped right at the request's line, so the next line read must be the answer to
    // it.
    std::optional<std::string> reply = monitor.readLine(5s);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("<- slave 2  module information of slave 2  answer"), std::string::npos) << *reply;
    monitor.signal(SIGTERM);
    EXPECT_EQ(monitor.wait(5s), 0);

    auto refused = runProgram({CORVEX_MONITOR_PROGRAM, "--gateway", "nowhere", "--socket", m_statusSocket}, 10s);
    // An unknown line must end the monitor with its own exit code instead of leaving it waiting.
    EXPECT_EQ(refused.exitCode, 3);
}

// Reads the resident size from /proc, which gives it in kB. stol skips the blanks after "VmRSS:"
// and stops before the unit. The result is 0 if the entry cannot be found, for example once the
// process is gone.
long residentKilobytes(pid_t pid)
{
    std::ifstream statusFile("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(statusFile, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

TEST_F(Gateway, HoldsAThousandConnectionsWithBoundedMemory)
{
    // Both ends of a thousand connections are in this process and the gateway, which started
    // with this process's limit on descriptors.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // A thousand sockets are needed on each side, and the other hundred leave room for the files
    // and sockets already open.
    if (files.rlim_cur < 1100)
        GTEST_SKIP() << "a thousand connections need a limit of 1100 open files or more (ulimit -n), not "
                     << files.rlim_cur;
    // What the clients cost the gateway, not what it started with: a sanitizer's shadow
    // memory makes the whole several times larger, the part per connection hardly.
    const long residentAtStart = residentKilobytes(m_gateway->pid());
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int index = 0; index < 1000; ++index) {
        clients.push_back(std::make_unique<RawClient>(m_address, m_sharedPort));
        ASSERT_TRUE(clients.back()->connected()) << index;
    }
    // Every client has its request in before the first reply is read, so the gateway has to hold a
    // thousand waiting clients at once. The index fits the 16-bit transaction ID and tells the
    // replies apart.
    for (size_t index = 0; index < clients.size(); ++index)
        clients[index]->sendRequest(static_cast<uint16_t>(index), kRelayUnit, {0x03, 0x00, 0x00, 0x00, 0x01});
    for (size_t index = 0; index < clients.size(); ++index) {
        // One slow line serves all of them in turn, so the last clients wait for nearly a thousand
        // exchanges; hence the long limit.
        std::optional<Bytes> reply = clients[index]->receive(60000);
        ASSERT_TRUE(reply) << index;
        EXPECT_EQ(transactionOf(*reply), index);
    }
    // Some kilobytes a connection (its buffers and counters); a buffer kept per request or a
    // reply never let go would be far more.
    EXPECT_LT(residentKilobytes(m_gateway->pid()) - residentAtStart, 16 * 1024);
}

TEST_F(Gateway, ReloadKeepsTheClientsOfAnUnchangedLine)
{
    RawClient client(m_address, m_linePort);
    client.sendRequest(1, kRelayUnit, kReadModuleInfo);
    ASSERT_TRUE(client.receive());
    // A second line beside it, whose adapter is missing: the first line is unchanged.
    writeConfig(configText() + "\n[[line]]\nname = \"yard\"\ndevice = \"" + m_folder + "/absent\"\nunits = [9]\n");
    m_gateway->signal(SIGHUP);
    // The signal returns before the file is read again, so the status is asked up to fifty times,
    // 100 ms apart, about five seconds in all.
    for (int attempt = 0; attempt < 50 && status("status").find("yard") == std::string::npos; ++attempt)
        std::this_thread::sleep_for(100ms);
    EXPECT_NE(status("status").find("\"name\":\"yard\""), std::string::npos);
    // This goes over the connection opened before the reload. Had the gateway closed and reopened
    // the unchanged line's port, there would be no reply.
    client.sendRequest(2, kRelayUnit, kReadModuleInfo);
    std::optional<Bytes> reply = client.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(modelOf(*reply), modelCode(kRelayUnit));
    EXPECT_EQ(pduOf(ask(m_sharedPort, 3, kAbsentUnit, kReadModuleInfo)), (Bytes{0x84, 0x0A}));  // yard is gone
}

TEST_F(Gateway, StatusCountsPerLineAndPerClient)
{
    RawClient client(m_address, m_linePort);
    client.sendRequest(1, kRelayUnit, kReadModuleInfo);
    ASSERT_TRUE(client.receive());
    // Nobody answers this unit, so it ends as a timeout: two requests, one answer and one timeout
    // in the counts below.
    client.sendRequest(2, kAbsentUnit, kReadModuleInfo);
    ASSERT_TRUE(client.receive());
    const std::string json = status("status");
    EXPECT_NE(json.find("\"name\":\"hall\",\"device\":\"" + m_device + "\",\"state\":\"open\",\"reason\":\"\","
                        "\"requests\":2,\"answers\":1,\"timeouts\":1,\"exceptions\":0,\"unavailable\":0,\"queue_depth\":0"),
              std::string::npos)
        << json;
    // Both requests came from one client, so its counts equal the line's. The closing brace right
    // after queue_depth makes this match an object that ends there, where the search above leaves
    // the end open.
    EXPECT_NE(json.find("\"requests\":2,\"answers\":1,\"timeouts\":1,\"exceptions\":0,\"unavailable\":0,\"queue_depth\":0}"),
              std::string::npos)
        << json;
    // The fraction depends on timing, so only the key is looked for.
    EXPECT_NE(json.find("\"busy_fraction\":"), std::string::npos);
}

// systemd's side of Type=notify: a datagram socket named by NOTIFY_SOCKET.
class GatewayService : public SharedLine {
protected:
    // Binds the socket but starts no gateway: the test must first put the socket's path in the
    // environment. Binding comes first so that the gateway's earliest message has somewhere to go.
    void SetUp() override
    {
        SharedLine::SetUp();
        m_notifyPath = m_folder + "/notify";
        m_notify = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        // The structure starts zeroed and the last byte is left alone, so the path stays
        // terminated even if it is cut.
        std::strncpy(where.sun_path, m_notifyPath.c_str(), sizeof where.sun_path - 1);
        ASSERT_EQ(bind(m_notify, reinterpret_cast<const sockaddr*>(&where), sizeof where), 0);
    }

    void TearDown() override
    {
        close(m_notify);
        SharedLine::TearDown();
    }

    // Waits for a message holding `what`.
    bool told(const std::string& what)
    {
        char message[512];
        pollfd ready{m_notify, POLLIN, 0};
        // The 5000 ms run anew for each message, so they limit the silence and not the whole wait.
        // Messages that do not match are consumed, which means that calls must ask in the order in
        // which the gateway speaks.
        while (poll(&ready, 1, 5000) > 0) {
            const ssize_t got = recv(m_notify, message, sizeof message, 0);
            if (got > 0 && std::string(message, static_cast<size_t>(got)).find(what) != std::string::npos)
                return true;
        }
        return false;
    }

    std::string m_notifyPath;
    int m_notify = -1;
};

TEST_F(GatewayService, TellsSystemdItIsReadyAliveAndReloading)
{
    // The gateway takes its environment from this process at its start, so both variables are set
    // before it and removed after it, which keeps them from programs started later.
    setenv("NOTIFY_SOCKET", m_notifyPath.c_str(), 1);
    // In microseconds: 400000 is 0.4 seconds, short enough for several signs of life within the
    // limit in told.
    setenv("WATCHDOG_USEC", "400000", 1);
    startGateway();
    unsetenv("NOTIFY_SOCKET");
    unsetenv("WATCHDOG_USEC");
    EXPECT_TRUE(told("READY=1"));
    EXPECT_TRUE(told("WATCHDOG=1"));
    // Asked for a second time because one message could be sent just once at the start; two show
    // that it repeats.
    EXPECT_TRUE(told("WATCHDOG=1"));
    m_gateway->signal(SIGHUP);
    EXPECT_TRUE(told("RELOADING=1"));
    // The first READY=1 was consumed above, so this one must be new and marks the end of the
    // reload.
    EXPECT_TRUE(told("READY=1"));
}

} // namespace
} // namespace gateway::testing
