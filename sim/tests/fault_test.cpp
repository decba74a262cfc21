// Each injected fault as a client sees it, byte for byte, on TCP and on the line; and the
// record of what was served.
#include "raw_clients.h"

#include "rtu_framing.h"

#include <velkorsim/simulator.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>

namespace velkorsim::testing {
namespace {

using namespace std::chrono_literals;

// The parameter of the suite: each test below runs once for each medium.
enum class Medium { Tcp, Line };

// The noise test sends its TCP frames to unit 9, which must stay different from this.
constexpr uint8_t kUnit = 2;
const Bytes kCoilOn = {0x05, 0x00, 0x00, 0xFF, 0x00};  // coil 1 on; the reply echoes it

// One simulator with one module, reached through a raw client. SetUp fills either m_tcp or m_line,
// and the helpers choose the framing by whether m_tcp is set, so a test can be written once for
// both.
class Faults : public ::testing::TestWithParam<Medium> {
protected:
    void SetUp() override
    {
        // Port 0 leaves the choice of port to the system, which is why the client asks for the
        // actual port after the start.
        auto transport = GetParam() == Medium::Tcp ? m_sim.openTcp(ownLoopbackAddress(92), 0)
                                                   : m_sim.openLine();
        ASSERT_TRUE(transport) << transport.error();
        auto module = m_sim.addModule(*transport, 420, {.slaveId = kUnit});
        ASSERT_TRUE(module);
        m_module = *module;
        ASSERT_TRUE(m_sim.start());
        if (GetParam() == Medium::Tcp)
            m_tcp = std::make_unique<RawTcp>(ownLoopbackAddress(92), *m_sim.tcpPort(*transport));
        else
            m_line = std::make_unique<RawLine>(*m_sim.linePath(*transport));
    }

    // Counts the transaction up before sending, so afterwards m_transaction is the number of the
    // request just sent. The line's framing has no such number.
    void send(const Bytes& pdu)
    {
        ++m_transaction;
        if (m_tcp)
            m_tcp->send(mbapFrame(m_transaction, kUnit, pdu));
        else
            m_line->send(rtuFrame(kUnit, pdu));
    }

    // May return fewer bytes than expected once the wait is over. Asking for a single byte and
    // getting none is how the tests establish silence.
    Bytes receive(size_t expected, std::chrono::milliseconds wait)
    {
        return m_tcp ? m_tcp->receive(expected, wait) : m_line->receive(expected, wait);
    }

    // On TCP the frame carries the number of the latest send(), so an expected reply is built
    // after the request it answers.
    Bytes frame(uint8_t unit, const Bytes& pdu) const
    {
        return m_tcp ? mbapFrame(m_transaction, unit, pdu) : rtuFrame(unit, pdu);
    }

    Simulator m_sim;
    ModuleId m_module;
    std::unique_ptr<RawTcp> m_tcp;
    std::unique_ptr<RawLine> m_line;
    uint16_t m_transaction = 0;
};

// The request is recorded with its fault although the module neither acted on it nor answered.
TEST_P(Faults, NoReplyIsSilenceAndChangesNothing)
{
    ASSERT_TRUE(m_sim.setFault(m_module, Fault::noReply()));
    send(kCoilOn);
    EXPECT_TRUE(receive(1, 300ms).empty());
    EXPECT_FALSE(*m_sim.outputPin(m_module, 1));
    ASSERT_EQ(m_sim.requests().size(), 1u);
    EXPECT_EQ(m_sim.requests()[0].fault, FaultKind::NoReply);
}

TEST_P(Faults, LateReplyComesAfterItsDelay)
{
    // The first look ends at 150 ms, well before the 400 ms are over, and the second allows far
    // more, so a slow machine does not fail the test. Unlike a missing reply, a late one still
    // switches the coil.
    ASSERT_TRUE(m_sim.setFault(m_module, Fault::lateReply(400)));
    send(kCoilOn);
    EXPECT_TRUE(receive(1, 150ms).empty());
    EXPECT_EQ(receive(frame(kUnit, kCoilOn).size(), 3s), frame(kUnit, kCoilOn));
    EXPECT_TRUE(*m_sim.outputPin(m_module, 1));
}

// The faults are set one after another on the same module, each taking the place of the last.
TEST_P(Faults, CorruptedRepliesKeepTheRestOfTheFrame)
{
    const Bytes intact = frame(kUnit, kCoilOn);

    ASSERT_TRUE(m_sim.setFault(m_module, Fault::badChecksum()));
    send(kCoilOn);
    Bytes reply = receive(intact.size(), 2s);
    ASSERT_EQ(reply.size(), intact.size());
    if (m_tcp) {
        EXPECT_NE(Bytes(reply.begin(), reply.begin() + 2), Bytes(intact.begin(), intact.begin() + 2));
        EXPECT_EQ(Bytes(reply.begin() + 2, reply.end()), Bytes(intact.begin() + 2, intact.end()));
    } else {
        // The CRC is the last two bytes on the line, so only those may differ.
        EXPECT_FALSE(crcMatches(reply));
        EXPECT_EQ(Bytes(reply.begin(), reply.end() - 2), Bytes(intact.begin(), intact.end() - 2));
    }

    ASSERT_TRUE(m_sim.setFault(m_module, Fault::wrongUnit()));
    send(kCoilOn);
    reply = receive(intact.size(), 2s);
    // The reply names unit 3 and is otherwise a proper frame: on the line its CRC is computed over
    // the changed unit.
    EXPECT_EQ(reply, frame(kUnit + 1, kCoilOn));

    ASSERT_TRUE(m_sim.setFault(m_module, Fault::tooShort()));
    send(kCoilOn);
    // The PDU loses its last byte before framing, 05 00 00 FF, so length field or CRC agree with
    // the shorter content. Waiting for the full size shows that no further byte follows.
    const Bytes shortened = frame(kUnit, Bytes(kCoilOn.begin(), kCoilOn.end() - 1));
    EXPECT_EQ(receive(intact.size(), 500ms), shortened);  // well framed, just short
}

TEST_P(Faults, ExceptionRefusesWithItsCode)
{
    ASSERT_TRUE(m_sim.setFault(m_module, Fault::exception(4)));
    send(kCoilOn);
    // An exception reply is the function code with its top bit set, 0x05 | 0x80 = 0x85, followed
    // by the code.
    EXPECT_EQ(receive(frame(kUnit, {0x85, 0x04}).size(), 2s), frame(kUnit, {0x85, 0x04}));
    EXPECT_FALSE(*m_sim.outputPin(m_module, 1));
}

TEST_P(Faults, DroppedConnection)
{
    ASSERT_TRUE(m_sim.setFault(m_module, Fault::dropConnection()));
    send(kCoilOn);
    if (m_tcp)
        EXPECT_TRUE(m_tcp->closedByPeer(2s));
    else
        EXPECT_TRUE(receive(1, 300ms).empty());  // a line has no connection to drop
    EXPECT_FALSE(*m_sim.outputPin(m_module, 1));
}

TEST_P(Faults, AFaultCanWaitForItsRequestAndPassAfterIt)
{
    // Two requests are served, the third gets the exception and the fourth is served again, as the
    // list below spells out.
    ASSERT_TRUE(m_sim.setFault(m_module, Fault::exception(4).afterServing(2).forRequests(1)));
    for (const bool answered : {true, true, false, true}) {
        send(kCoilOn);
        const Bytes expected = answered ? frame(kUnit, kCoilOn) : frame(kUnit, {0x85, 0x04});
        EXPECT_EQ(receive(expected.size(), 2s), expected) << "request " << m_transaction;
    }
    // A negative count is refused when the fault is set, not when a request arrives.
    EXPECT_FALSE(m_sim.setFault(m_module, Fault::noReply().afterServing(-1)));
}

// The request lost to the fault is not answered later: on TCP the reply must carry the second
// transaction number.
TEST_P(Faults, ClearedFaultServesTheNextRequest)
{
    ASSERT_TRUE(m_sim.setFault(m_module, Fault::noReply()));
    send(kCoilOn);
    EXPECT_TRUE(receive(1, 200ms).empty());
    ASSERT_TRUE(m_sim.setFault(m_module, Fault::none()));
    send(kCoilOn);
    EXPECT_EQ(receive(frame(kUnit, kCoilOn).size(), 2s), frame(kUnit, kCoilOn));
}

TEST_P(Faults, NoiseNeverStopsTheService)
{
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 60; ++i) {
        Bytes noise(1 + random() % 40);
        for (uint8_t& byte : noise)
            byte = static_cast<uint8_t>(random());
        if (m_tcp)  // framed noise to a unit nobody has, so the stream itself stays in step
            m_tcp->send(mbapFrame(static_cast<uint16_t>(i), 9, noise));
        else
            m_line->send(noise);
    }
    std::this_thread::sleep_for(100ms);  // on the line, the pause ends whatever was half sent
    // Asks for far more than can arrive, so it reads until the wait is over. Replies to the noise
    // would otherwise be taken for the answer to the next request.
    receive(100000, 100ms);
    send(kCoilOn);
    EXPECT_EQ(receive(frame(kUnit, kCoilOn).size(), 2s), frame(kUnit, kCoilOn));
}

// Waiting for each reply before the next send fixes the order and the number of the records.
TEST_P(Faults, RecordShowsEachRequestAsItTravelled)
{
    send({0x10, 0x04, 0x50, 0x00, 0x01, 0x02, 0x00, 0x01});  // register 1105 (polarity) = 1
    receive(frame(kUnit, {0x10, 0x04, 0x50, 0x00, 0x01}).size(), 2s);
    // Reads 0x10 = 16 inputs, which come back as two data bytes after the byte count.
    send({0x02, 0x00, 0x00, 0x00, 0x10});
    receive(frame(kUnit, {0x02, 0x02, 0x00, 0x00}).size(), 2s);
    send(kCoilOn);
    receive(frame(kUnit, kCoilOn).size(), 2s);

    std::vector<ServedRequest> served = m_sim.requests();
    ASSERT_EQ(served.size(), 3u);
    EXPECT_EQ(served[0].unit, kUnit);
    EXPECT_EQ(served[0].function, 16);
    // The record keeps the address as sent, 0x0450 = 1104, one below the register number 1105.
    EXPECT_EQ(served[0].address, 1104);
    EXPECT_EQ(served[0].count, 1);
    // The data holds the register values alone, without the byte count that precedes them in the
    // request.
    EXPECT_EQ(served[0].data, (Bytes{0x00, 0x01}));
    EXPECT_EQ(served[1].function, 2);
    EXPECT_EQ(served[1].count, 16);
    EXPECT_TRUE(served[1].data.empty());
    EXPECT_EQ(served[2].function, 5);
    // Function 5 has no count field; the record gives 1 for the single coil.
    EXPECT_EQ(served[2].count, 1);
    EXPECT_EQ(served[2].data, (Bytes{0xFF, 0x00}));
    EXPECT_EQ(served[2].fault, FaultKind::None);

    m_sim.clearRequests();
    EXPECT_TRUE(m_sim.requests().empty());
}

// The generator makes the test names end in Tcp or Line instead of an index.
INSTANTIATE_TEST_SUITE_P(Both, Faults, ::testing::Values(Medium::Tcp, Medium::Line),
                         [](const auto& info) { return info.param == Medium::Tcp ? "Tcp" : "Line"; });

} // namespace
} // namespace velkorsim::testing
