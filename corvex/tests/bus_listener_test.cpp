// The passive listener's framing and pairing from byte streams with chosen timing, and then on
// a simulated line that mbpoll drives while the listener hears it on a second port.
#include <corvex/bus_listener.h>
#include <corvex/frame_meaning.h>

#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace corvex {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

const Bytes kReadRequest = rtuFrame(3, Bytes{2, 0x00, 0x00, 0x00, 0x08});
const Bytes kReadReply = rtuFrame(3, Bytes{2, 1, 0x05});

class Listening : public ::testing::Test {
protected:
    BusListener m_listener{9600, [this](const BusRecord& record) { m_records.push_back(record); }};
    std::vector<BusRecord> m_records;
    BusTime m_now{std::chrono::seconds(1000)};

    void feed(const Bytes& bytes, std::chrono::microseconds after = 0us)
    {
        m_now += after;
        m_listener.feed(bytes, m_now);
    }
    void wait(std::chrono::microseconds time)
    {
        m_now += time;
        m_listener.tick(m_now);
    }
};

TEST_F(Listening, FramesArriveInOneBurstAreCutByLengthAndCrcAndPaired)
{
    // As a USB adapter may hand them on: request and reply in one read, no pause between.
    Bytes both = kReadRequest;
    both.insert(both.end(), kReadReply.begin(), kReadReply.end());
    feed(both);
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_EQ(m_records[0].direction, FrameDirection::Request);
    EXPECT_EQ(m_records[0].meaning, "read discrete inputs 1-8 of slave 3");
    EXPECT_EQ(m_records[0].bytes, kReadRequest);
    EXPECT_EQ(m_records[1].direction, FrameDirection::Reply);
    EXPECT_EQ(m_records[1].outcome, FrameOutcome::Answer);
    EXPECT_EQ(m_records[1].bytes, kReadReply);
}

TEST_F(Listening, AFrameSplitAcrossReadsIsJoinedAndAPauseInsideItIsWaitedOut)
{
    feed(Bytes(kReadRequest.begin(), kReadRequest.begin() + 3));
    wait(5ms);  // past the pause that ends a frame, but its length is not met yet
    EXPECT_TRUE(m_records.empty());
    feed(Bytes(kReadRequest.begin() + 3, kReadRequest.end()));
    ASSERT_EQ(m_records.size(), 1u);
    EXPECT_EQ(m_records[0].bytes, kReadRequest);
}

TEST_F(Listening, ExceptionsDamageSilenceAndBroadcastsShowAsSuch)
{
    feed(kReadRequest);
    feed(rtuFrame(3, Bytes{0x82, 2}), 20ms);
    ASSERT_EQ(m_records.size(), 2u);
    EXPECT_EQ(m_records[1].outcome, FrameOutcome::Exception);
    EXPECT_EQ(m_records[1].exceptionCode, 2);

    Bytes damaged = kReadReply;
    damaged[3] ^= 0x40;
    feed(kReadRequest, 100ms);
    feed(damaged, 20ms);
    wait(10ms);  // damaged: only the pause ends it
    ASSERT_EQ(m_records.size(), 4u);
    EXPECT_EQ(m_records[3].outcome, FrameOutcome::BadCrc);
    EXPECT_EQ(m_records[3].bytes, damaged);

    feed(kReadRequest, 100ms);
    wait(1100ms);
    ASSERT_EQ(m_records.size(), 6u);
    EXPECT_EQ(m_records[5].direction, FrameDirection::Reply);
    EXPECT_EQ(m_records[5].outcome, FrameOutcome::Timeout);

    // A master asking again before the time-out: the first request went unanswered.
    feed(kReadRequest, 100ms);
    feed(kReadRequest, 300ms);
    ASSERT_EQ(m_records.size(), 9u);
    EXPECT_EQ(m_records[7].outcome, FrameOutcome::Timeout);
    EXPECT_EQ(m_records[8].direction, FrameDirection::Request);

    m_records.clear();
    wait(2s);
    m_records.clear();
    feed(rtuFrame(0, Bytes{5, 0x00, 0x00, 0xFF, 0x00}), 100ms);
    wait(2s);
    ASSERT_EQ(m_records.size(), 1u);  // nobody answers a broadcast, and nothing is missed
    EXPECT_EQ(m_records[0].meaning, "write coil 1 = on on every slave");
}

// Runs a program to its end; its exit status.
int run(std::vector<std::string> arguments)
{
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ListeningPort, HearsWhatMbpollAndTheModulesExchange)
{
    velkorsim::Simulator sim;
    const velkorsim::TransportId line = *sim.openLine();
    ASSERT_TRUE(sim.addModule(line, 420, {.slaveId = 2}));
    ASSERT_TRUE(sim.setWireTime(line, true));
    const velkorsim::Result<std::string> listening = sim.addListeningPort(line);
    ASSERT_TRUE(listening) << listening.error();
    ASSERT_TRUE(sim.start());

    const int port = open(listening->c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(port, 0);
    termios settings{};
    tcgetattr(port, &settings);
    cfmakeraw(&settings);
    tcsetattr(port, TCSANOW, &settings);

    // Discrete inputs 1-8, then input registers 1001-1005 (module information), of slave 2.
    const std::string path = *sim.linePath(line);
    ASSERT_EQ(run({"mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-a", "2", "-t", "1", "-r", "1", "-c", "8",
                   "-1", "-o", "1", path}), 0);
    ASSERT_EQ(run({"mbpoll", "-m", "rtu", "-b", "9600", "-P", "none", "-a", "2", "-t", "3", "-r", "1001", "-c", "5",
                   "-1", "-o", "1", path}), 0);

    std::vector<BusRecord> records;
    BusListener listener(9600, [&](const BusRecord& record) { records.push_back(record); });
    uint8_t chunk[256];
    for (int quietPolls = 0; quietPolls < 5;) {
        pollfd ready{port, POLLIN, 0};
        if (poll(&ready, 1, 20) <= 0) {
            ++quietPolls;
            listener.tick(busNow());
            continue;
        }
        const ssize_t got = read(port, chunk, sizeof chunk);
        if (got > 0)
            listener.feed({chunk, static_cast<size_t>(got)}, busNow());
    }
    close(port);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].meaning, "read discrete inputs 1-8 of slave 2");
    EXPECT_EQ(records[1].outcome, FrameOutcome::Answer);
    EXPECT_EQ(records[2].meaning, "module information of slave 2");
    EXPECT_EQ(records[3].outcome, FrameOutcome::Answer);
    EXPECT_EQ(records[3].bytes.size(), 15u);
}

} // namespace
} // namespace corvex
