// The multi-drop line on a pseudo-terminal: who hears what at which rate and parity.
#include "raw_clients.h"

#include "rtu_framing.h"

#include <velkorsim/simulator.h>

#include <gtest/gtest.h>
#include <modbus.h>

#include <cerrno>
#include <memory>
#include <thread>

namespace velkorsim::testing {
namespace {

using namespace std::chrono_literals;

// libmodbus as an RTU master on the line, with a short timeout: an unheard request costs
// the test little.
class RtuClient {
public:
    // Opens the port with 8 data bits and 1 stop bit. A failure does not throw but leaves
    // connected() false, so a test asserts on that before using the client.
    RtuClient(const std::string& path, int rate, char parity, uint8_t slave)
        : m_context(modbus_new_rtu(path.c_str(), rate, parity, 8, 1))
    {
        if (!m_context)
            return;
        modbus_set_slave(m_context, slave);
        // The arguments are seconds and microseconds, so this is 300 ms.
        modbus_set_response_timeout(m_context, 0, 300'000);
        m_connected = modbus_connect(m_context) == 0;
    }
    ~RtuClient()
    {
        // The context is null when it could not be created, and closing has to come before
        // freeing.
        if (m_context) {
            modbus_close(m_context);
            modbus_free(m_context);
        }
    }
    bool connected() const { return m_connected; }
    // Lends the context to the libmodbus calls; it stays owned by this object.
    modbus_t* operator*() const { return m_context; }

private:
    modbus_t* m_context;
    bool m_connected = false;
};

// A line on a simulator that is already running, with no modules yet. Each test adds its own, so
// modules join a live line.
class Line : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto line = m_sim.openLine();
        ASSERT_TRUE(line) << line.error();
        m_line = *line;
        m_path = *m_sim.linePath(m_line);
        ASSERT_TRUE(m_sim.start());
    }

    // Parity code 0 is none and 1 is odd. ASSERT cannot be used in a function that returns a
    // value, so a failed add is reported and an empty id returned instead of reading a module that
    // is not there.
    ModuleId add(uint16_t model, uint8_t slaveId, int parityCode = 0)
    {
        auto module = m_sim.addModule(m_line, model, {.slaveId = slaveId, .parityCode = parityCode});
        EXPECT_TRUE(module) << module.error();
        return module ? *module : ModuleId{};
    }

    // Input register 1000 holds the model code. Returns 0 when no valid answer came and leaves
    // errno as libmodbus set it, so the caller can tell a timeout from another failure.
    uint16_t modelAt(const RtuClient& client)
    {
        uint16_t model = 0;
        return modbus_read_input_registers(*client, 1000, 1, &model) == 1 ? model : 0;
    }

    Simulator m_sim;
    TransportId m_line;
    std::string m_path;
};

TEST(RtuFraming, CrcOfAKnownFrame)
{
    const Bytes frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
    // The low byte of a Modbus CRC goes first on the wire.
    EXPECT_EQ(crc16(frame), 0xCDC5);  // sent as C5 CD
}

TEST_F(Line, SeveralModulesAnswerByTheirSlaveIds)
{
    add(410, 1);
    add(420, 2);
    RtuClient first(m_path, 9600, 'N', 1);
    ASSERT_TRUE(first.connected());
    EXPECT_EQ(modelAt(first), 410);
    modbus_set_slave(*first, 2);
    EXPECT_EQ(modelAt(first), 420);
    modbus_set_slave(*first, 3);
    EXPECT_EQ(modelAt(first), 0);
    EXPECT_EQ(errno, ETIMEDOUT);  // nobody at 3: silence, as on a real line
}

// The write has to be confirmed at the old rate, or the master could not tell that it succeeded.
// The new rate applies from the next request on.
TEST_F(Line, ModuleMovedTo19200AnswersOnlyAt19200)
{
    ModuleId module = add(410, 1);
    {
        RtuClient at9600(m_path, 9600, 'N', 1);
        ASSERT_TRUE(at9600.connected());
        const uint16_t settings[2] = {6, 0};  // 19200, no parity
        ASSERT_EQ(modbus_write_registers(*at9600, 1101, 2, settings), 2);  // answered at 9600
        EXPECT_EQ(*m_sim.lineSettings(module), (LineSettings{6, 0}));
        EXPECT_EQ(modelAt(at9600), 0);
        EXPECT_EQ(errno, ETIMEDOUT);
    }
    RtuClient at19200(m_path, 19200, 'N', 1);
    ASSERT_TRUE(at19200.connected());
    EXPECT_EQ(modelAt(at19200), 410);
}

// Both modules share the line and the rate but differ in parity, and each must be silent towards a
// master using the other one's.
TEST_F(Line, OddParityMustMatch)
{
    add(420, 2, /*odd*/ 1);
    add(410, 3);
    {
        RtuClient none(m_path, 9600, 'N', 2);
        ASSERT_TRUE(none.connected());
        EXPECT_EQ(modelAt(none), 0);
    }
    RtuClient odd(m_path, 9600, 'O', 2);
    ASSERT_TRUE(odd.connected());
    EXPECT_EQ(modelAt(odd), 420);
    modbus_set_slave(*odd, 3);
    EXPECT_EQ(modelAt(odd), 0);
}

// Unit 0 addresses every module that can hear the frame; the third one has another parity and must
// stay as it was.
TEST_F(Line, BroadcastReachesEveryModuleAndNoneAnswers)
{
    ModuleId first = add(410, 1);
    ModuleId second = add(420, 2);
    ModuleId elsewhere = add(420, 3, /*odd*/ 1);  // does not hear 9600/none
    RawLine client(m_path);
    ASSERT_TRUE(client.opened());

    client.send(rtuFrame(0, {0x05, 0x00, 0x00, 0xFF, 0x00}));  // coil 1 on
    // A broadcast has no reply to wait for, so the record tells when it has been carried out.
    ASSERT_TRUE(m_sim.waitForRequests(1, 2s));
    EXPECT_TRUE(client.receive(1, 200ms).empty());
    EXPECT_TRUE(*m_sim.outputPin(first, 1));
    EXPECT_TRUE(*m_sim.outputPin(second, 1));
    EXPECT_FALSE(*m_sim.outputPin(elsewhere, 1));
    auto served = m_sim.requests();
    // One request on the wire is one record, though two modules acted on it.
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].unit, 0);

    // New line settings by broadcast take effect at once: there is no reply to wait for.
    client.send(rtuFrame(0, {0x10, 0x04, 0x4D, 0x00, 0x02, 0x04, 0x00, 0x06, 0x00, 0x00}));
    // The frame wrote two registers from 0x044D = 1101, rate code 6 and parity 0, the same
    // settings another test here writes to a single module.
    ASSERT_TRUE(m_sim.waitForRequests(2, 2s));
    EXPECT_EQ(*m_sim.lineSettings(first), (LineSettings{6, 0}));
    EXPECT_EQ(*m_sim.lineSettings(second), (LineSettings{6, 0}));
    EXPECT_EQ(*m_sim.lineSettings(elsewhere), (LineSettings{4, 1}));

    // A read cannot be broadcast: nobody acts, nothing is recorded.
    client.configure(19200, 'N');
    // Sent at the rate the modules have just moved to; at the old one the silence would prove
    // nothing about broadcasts.
    client.send(rtuFrame(0, {0x04, 0x03, 0xE8, 0x00, 0x01}));
    EXPECT_TRUE(client.receive(1, 200ms).empty());
    EXPECT_EQ(m_sim.requests().size(), 2u);
}

// The extra port gets a copy of the traffic in both directions and is deaf the other way.
TEST_F(Line, AListeningPortHearsRequestsAndReplies)
{
    add(410, 1);
    Result<std::string> listening = m_sim.addListeningPort(m_line);
    ASSERT_TRUE(listening) << listening.error();
    RawLine listener(*listening);
    ASSERT_TRUE(listener.opened());
    RawLine client(m_path);
    ASSERT_TRUE(client.opened());
    const Bytes request = rtuFrame(1, {4, 0x03, 0xE8, 0x00, 0x01});
    client.send(request);
    // A one-register reply is 7 bytes: unit, function, byte count, two of data and two of CRC.
    const Bytes reply = client.receive(7, 1000ms);
    ASSERT_EQ(reply.size(), 7u);
    Bytes both = request;
    both.insert(both.end(), reply.begin(), reply.end());
    // Request and reply arrive in one stream, in the order they crossed the line.
    EXPECT_EQ(listener.receive(both.size(), 1000ms), both);

    // Nothing written to it reaches the modules.
    listener.send(request);
    // The same request was answered when the client sent it, so silence here comes from the port
    // it was written to.
    EXPECT_TRUE(client.receive(7, 300ms).empty());
}

// A lower bound only: the reply cannot be whole before its characters have crossed the wire.
TEST_F(Line, WithWireTimeAReplyTakesItsCharactersTime)
{
    // Added directly because add() has no argument for the rate.
    ASSERT_TRUE(m_sim.addModule(m_line, 410, {.slaveId = 1, .baudCode = 1}));  // 1200 baud
    ASSERT_TRUE(m_sim.setWireTime(m_line, true));
    RawLine client(m_path);
    ASSERT_TRUE(client.opened());
    client.configure(1200, 'N');
    const auto start = std::chrono::steady_clock::now();
    client.send(rtuFrame(1, {4, 0x03, 0xE8, 0x00, 0x05}));
    // Five registers make 3 + 10 + 2 = 15 bytes.
    EXPECT_EQ(client.receive(15, 3000ms).size(), 15u);
    // 15 characters of 11 bits at 1200 baud: 165000 ms / 1200 is 137 ms in whole milliseconds. The
    // clock started before the request went out, which can only lengthen the time measured.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 15 * 11 * 1000ms / 1200);
}

// Covers both ways a reply goes unread: it falls due after the client has closed the port, or it
// arrives while the client is open but never reads.
TEST_F(Line, RepliesNobodyReadDoNotGreetTheNextClient)
{
    ModuleId module = add(410, 1);
    ASSERT_TRUE(m_sim.setFault(module, Fault::lateReply(50)));
    {
        RawLine gaveUp(m_path);
        gaveUp.send(rtuFrame(1, {0x04, 0x03, 0xE8, 0x00, 0x01}));  // model code
        // Makes sure the request was taken before the port closes; otherwise no reply would be
        // pending at all.
        ASSERT_TRUE(m_sim.waitForRequests(1, 2s));
    }
    std::this_thread::sleep_for(150ms);  // the late reply falls due while nobody listens
    ASSERT_TRUE(m_sim.setFault(module, Fault::none()));
    {
        RawLine leftUnread(m_path);
        leftUnread.send(rtuFrame(1, {0x04, 0x03, 0xE8, 0x00, 0x01}));
        ASSERT_TRUE(m_sim.waitForRequests(2, 2s));
        // Time for the reply to reach the port before it closes unread.
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(20ms);  // as long as a program takes to start, at the least

    RawLine next(m_path);
    next.send(rtuFrame(1, {0x04, 0x03, 0xEC, 0x00, 0x01}));  // firmware
    // The last client asks for another register than the first two did, so a leftover reply with
    // the model code could not pass for its answer.
    EXPECT_EQ(next.receive(7, 1s), rtuFrame(1, {0x04, 0x02, 0x00, 0x02}));
}

TEST_F(Line, NoiseIsDroppedAndTheNextFrameServed)
{
    add(410, 1);
    RawLine client(m_path);
    Bytes damaged = rtuFrame(1, {0x04, 0x03, 0xE8, 0x00, 0x01});
    // Flipping every bit of the last CRC byte guarantees a mismatch.
    damaged.back() ^= 0xFF;
    client.send(damaged);
    EXPECT_TRUE(client.receive(1, 200ms).empty());

    client.send(rtuFrame(1, {0x04, 0x03, 0xE8, 0x00, 0x01}));
    // 0x019A is 410, the model code.
    EXPECT_EQ(client.receive(7, 1s), rtuFrame(1, {0x04, 0x02, 0x01, 0x9A}));

    // A function no module knows is framed by the pause after it, and refused.
    client.send(rtuFrame(1, {0x41, 0x01}));
    // 0xC1 is 0x41 with the top bit set, and code 1 is the Modbus exception for an illegal
    // function.
    EXPECT_EQ(client.receive(5, 1s), rtuFrame(1, {0xC1, 0x01}));
}

} // namespace
} // namespace velkorsim::testing

namespace velkorsim::testing {
namespace {

// ":" address data sequence unit checksum ";", as the firmware updaters send it.
Bytes firmwareFrame(uint16_t address, uint8_t data, uint8_t sequence, uint8_t unit)
{
    Bytes frame{':', static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF), data, sequence, unit};
    unsigned sum = 0;
    for (uint8_t byte : frame)
        sum += byte;
    // The sum includes the leading ':' and keeps its low eight bits. Address 0x0100, data 0x42,
    // sequence 0 and unit 2 give 3A + 01 + 00 + 42 + 00 + 02 = 7F; an opening frame for unit 2
    // adds up to 0x339 and keeps 39.
    frame.push_back(static_cast<uint8_t>(sum));
    frame.push_back(';');
    return frame;
}

// A complete transfer in the fewest frames: the opening frame twice, one data byte, and a closing
// frame at address 0. The sequence restarts at 0 with the data, so the closing frame is number 1.
// The receiver counts just the middle one as data.
Bytes firmwareTransfer(uint8_t unit, uint16_t address, uint8_t data)
{
    Bytes bytes;
    for (const Bytes& frame : {firmwareFrame(0xFFFF, 0xFF, 0, unit), firmwareFrame(0xFFFF, 0xFF, 0, unit),
                               firmwareFrame(address, data, 0, unit), firmwareFrame(0x0000, 0x00, 1, unit)})
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    return bytes;
}

// Asks up to 100 times, 20 ms apart, so it gives up after about two seconds. Asking once more at
// the end catches a transfer that finished during the last pause.
bool waitForFirmware(const Simulator& sim, ModuleId module)
{
    for (int tries = 0; tries < 100 && !sim.receivedFirmware(module); ++tries)
        std::this_thread::sleep_for(20ms);
    return static_cast<bool>(sim.receivedFirmware(module));
}

TEST_F(Line, FirmwareFramesGoToTheAddressedModuleAndModbusGoesOnAfterThem)
{
    const ModuleId bystander = add(410, 1);
    const ModuleId addressed = add(420, 2);
    {
        RawLine updater(m_path);
        ASSERT_TRUE(updater.opened());
        updater.configure(9600, 'N');
        updater.send(firmwareTransfer(2, 0x0100, 0x42));
        // Waits while the updater's port is still open, so the transfer is taken in full before
        // the port closes.
        ASSERT_TRUE(waitForFirmware(m_sim, addressed));
    }
    const auto received = m_sim.receivedFirmware(addressed);
    EXPECT_TRUE(received->complete());
    EXPECT_TRUE(received->faults.empty());
    EXPECT_EQ(received->image.at(0x0100), 0x42);
    EXPECT_EQ(received->dataFrames, 1u);
    // This module heard the same bytes at the same rate, but the frames name unit 2.
    EXPECT_FALSE(m_sim.receivedFirmware(bystander));

    // A Modbus master opens the line after the updater has gone, and the module that took the
    // firmware must answer it as before.
    RtuClient client(m_path, 9600, 'N', 2);
    ASSERT_TRUE(client.connected());
    EXPECT_EQ(modelAt(client), 420);
}

// The transfer is the one that succeeds in the test above, with the rate as the difference.
// Passing takes the full two seconds of waiting.
TEST_F(Line, FirmwareAtARateTheModuleDoesNotListenAtIsLost)
{
    const ModuleId module = add(420, 2);
    RawLine updater(m_path);
    ASSERT_TRUE(updater.opened());
    updater.configure(19200, 'N');
    updater.send(firmwareTransfer(2, 0x0100, 0x42));
    EXPECT_FALSE(waitForFirmware(m_sim, module));
}

} // namespace
} // namespace velkorsim::testing
