// Tessaro's Digital IO tab polling a module through corvex-gateway while mbpoll writes
// another module and a pymodbus client reads a third, all on one simulated line with wire
// time: each program sees only its own answers.
#include "child_process.h"
#include "io_tabs_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <future>

namespace {

using namespace std::chrono_literals;
using velkorsim::testing::ChildProcess;
using velkorsim::testing::runProgram;

// Puts the gateway between the window and the simulated line: three modules share the line, the
// gateway opens it as its device, and every client, the window included, goes through its TCP
// port.
class ThroughTheGateway : public IoTabs {
protected:
    void SetUp() override
    {
        startWindow({{410, 1}, {420, 2}, {470, 3}});
        // All three modules sit on the same line, so the first one's transport stands for it.
        const velkorsim::TransportId line = simulator.modules().front().transport;
        // With wire time a request occupies the line for a while, so the clients' requests really
        // do compete for it.
        ASSERT_TRUE(simulator.setWireTime(line, true));
        // A loopback address of this run's own, short enough for the address field with its port.
        address = "127.9." + std::to_string(getpid() % 250) + ".1";
        const std::string config = folder.filePath("gateway.toml").toStdString();
        std::ofstream(config) << "[gateway]\nstatus_socket = \"" << folder.filePath("status").toStdString()
                              << "\"\n\n[[line]]\nname = \"hall\"\ndevice = \"" << linePath << "\"\nlisten = \""
                              << address << ":1502\"\n";
        // The configuration is complete on disk by now: the stream that wrote it was a temporary
        // and closed at the end of its statement.
        gateway = std::make_unique<ChildProcess>(std::vector<std::string>{CORVEX_GATEWAY_PROGRAM, "--config", config});
        ASSERT_TRUE(gateway->started());
        // A started process is not yet a listening one; without this wait the first connection
        // could be refused.
        ASSERT_TRUE(waitForPort()) << "corvex-gateway does not listen on " << address << ":1502";
        // Set last, so that openTcp() in the test connects to the gateway and not to a module.
        tcpAddress = address + ":1502";
    }

    void TearDown() override
    {
        // The window goes first, while the gateway still serves its link; only then is the gateway
        // asked to end.
        IoTabs::TearDown();
        gateway->signal(SIGTERM);
        gateway->wait(10s);
    }

    bool waitForPort() const
    {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(1502);
        inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        // Up to 100 tries with a pause of 50 ms, so about 5 seconds before it gives up.
        for (int attempt = 0; attempt < 100; ++attempt) {
            // Each try takes a fresh socket, because one whose connect has failed cannot portably
            // be used again. A connection that succeeds is only a probe and is closed as well.
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
            close(fd);
            if (connected)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QTemporaryDir folder;
    std::string address;
    std::unique_ptr<ChildProcess> gateway;
};

TEST_F(ThroughTheGateway, TessaroMbpollAndPymodbusEachGetTheirOwnAnswers)
{
    openTcp();
    readModule(1);
    selectTab(TAB_DIGITAL_IO);
    Bank& panel = panelInSlot(1);
    // The panel in slot 1 shows pins 9 to 16, so pins 9, 11, 14 and 16 light lamps 1, 3, 6 and 8:
    // "10100101".
    for (int pin : {9, 11, 14, 16})
        ASSERT_TRUE(simulator.setInputPin(lineIds.at(0), pin, true));

    // Runs on a thread of its own, so the window's thread stays free to poll. The last of the
    // three writes is a 1, which is why output 1 must be on at the end; the result counts the runs
    // that succeeded.
    auto mbpoll = std::async(std::launch::async, [&] {
        int good = 0;
        for (const char* value : {"1", "0", "1"})
            good += runProgram({"mbpoll", "-m", "tcp", "-p", "1502", "-a", "2", "-t", "0", "-r", "1", "-1", "-o", "3",
                                address, value},
                               10s)
                        .exitCode == 0;
        return good;
    });
    auto pymodbus = std::async(std::launch::async, [&] {
        return runProgram({"/usr/bin/python3", PYMODBUS_CLIENT_SCRIPT, address, "1502", "3", "5"}, 30s);
    });
    // The page keeps polling meanwhile; its lamps show its own module's pins.
    ASSERT_TRUE(waitUntil([&] { return lamps(panel) == "10100101"; }, 5s)) << lamps(panel);
    // Waiting in steps keeps the page polling; calling get() at once would block the window's
    // thread until the program ended.
    ASSERT_TRUE(waitUntil([&] { return mbpoll.wait_for(0s) == std::future_status::ready; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return pymodbus.wait_for(0s) == std::future_status::ready; }, 30s));
    EXPECT_EQ(lamps(panel), "10100101");
    EXPECT_EQ(mbpoll.get(), 3);
    EXPECT_EQ(*simulator.outputPin(lineIds.at(1), 1), true);
    const velkorsim::testing::Finished python = pymodbus.get();
    EXPECT_EQ(python.exitCode, 0);
    // The expected value is read from the simulated module at slave ID 3, so an answer from one of
    // the other modules would not match. The client prints it once per read, five times.
    const std::string model = std::to_string(*simulator.inputRegister(lineIds.at(2), 1001));
    EXPECT_EQ(python.output, model + "\n" + model + "\n" + model + "\n" + model + "\n" + model + "\n");
    // A poll that failed or got another client's answer would have had a chance to raise a message
    // during all this.
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
