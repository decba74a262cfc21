// The standard data functions against an independent Modbus server (pymodbus).
#include "child_process.h"

#include <corvex/CorvexW32.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>

namespace {

using velkorsim::testing::ChildProcess;

// Each test gets a new fixture, so it starts its own server process and its own closed link, and
// what one test writes is gone before the next. The link is declared after the server, so it is
// destroyed first, while the server still exists.
class PymodbusPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each run takes its own loopback address, so parallel runs never meet.
        m_address = "127.81." + std::to_string(getpid() / 256 % 256) + "." + std::to_string(getpid() % 256);
        m_server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", PYMODBUS_PEER_SCRIPT, m_address, "5020"});
        ASSERT_TRUE(m_server->started());
        // Lines before "ready" are skipped. An empty result ends the loop as well, and the
        // assertion after it turns that into a failure; the ten seconds apply to each line, not to
        // the whole start.
        std::optional<std::string> line;
        do
            line = m_server->readLine(std::chrono::seconds(10));
        while (line && *line != "ready");
        ASSERT_TRUE(line) << "the pymodbus server did not start";
        // The loop below tries up to 50 times with 0.1 s between tries, so a slow server has about
        // five seconds, plus the time the tries take.
        std::string connection = "varnholt_tcp://" + m_address + ":5020";
        // The server prints before it listens; give it a moment to bind.
        for (int attempt = 0; attempt < 50 && m_link.Open(connection.data()) != 0; ++attempt)
            usleep(100000);
        ASSERT_EQ(m_link.getCommHandle(), -1);
    }

    std::string m_address;
    std::unique_ptr<ChildProcess> m_server;
    CCorvexW32 m_link;
};

TEST_F(PymodbusPeer, ReadsBitsPackedLowestItemFirst)
{
    // The 0xEE fill makes leftovers visible: the exact 0x02 in the second byte shows that the six
    // bits past input 10 come back as zero.
    unsigned char bits[2] = {0xEE, 0xEE};
    ASSERT_EQ(m_link.Read(1, DISCRETE_INPUTS, 1, 10, bits), 10);
    EXPECT_EQ(bits[0], 0x8D);  // inputs 1, 3, 4, 8
    EXPECT_EQ(bits[1], 0x02);  // input 10

    // Inputs 3 and 4 move down to bits 0 and 1, where the first read had them in bits 2 and 3. The
    // buffer still holds 0x8D, so 0x03 also shows that the unused bits are cleared.
    ASSERT_EQ(m_link.Read(1, DISCRETE_INPUTS, 3, 2, bits), 2);
    EXPECT_EQ(bits[0], 0x03);  // the items counted from the start asked for
}

TEST_F(PymodbusPeer, ReadsRegistersHighByteFirst)
{
    unsigned char words[6] = {};
    // The result counts registers, not bytes: three registers fill six bytes, and words[5] is the
    // low byte of register 3.
    ASSERT_EQ(m_link.Read(1, HOLDING_REGISTERS, 1, 3, words), 3);
    EXPECT_EQ(words[0], 0x01);
    EXPECT_EQ(words[1], 0x00);
    EXPECT_EQ(words[5], 0x02);
    ASSERT_EQ(m_link.Read(1, INPUT_REGISTERS, 101, 1, words), 1);
    EXPECT_EQ(words[0], 0xA0);
    EXPECT_EQ(words[1], 0x64);
}

TEST_F(PymodbusPeer, WritesCoilsSinglyAndInBlocks)
{
    const unsigned char on = 1;
    ASSERT_EQ(m_link.Write(1, COILS, 5, 1, &on), 1);
    const unsigned char block[2] = {0xA5, 0xFF};  // 12 coils from coil 9; the 4 bits past them are not data
    ASSERT_EQ(m_link.Write(1, COILS, 9, 12, block), 12);

    unsigned char coils[3] = {};
    // Coil 5 is bit 4 of the first byte, hence 0x10. The block covers coils 9 to 20, so it fills
    // the second byte and the low half of the third; coils 21 to 24 stay off, which gives 0x0F and
    // not 0xFF.
    ASSERT_EQ(m_link.Read(1, COILS, 1, 24, coils), 24);
    EXPECT_EQ(coils[0], 0x10);
    EXPECT_EQ(coils[1], 0xA5);
    EXPECT_EQ(coils[2], 0x0F);
}

TEST_F(PymodbusPeer, WritesRegistersSinglyAndInBlocks)
{
    const unsigned char one[2] = {0x12, 0x34};
    ASSERT_EQ(m_link.Write(1, HOLDING_REGISTERS, 2, 1, one), 1);
    const unsigned char block[4] = {0xBE, 0xEF, 0x00, 0x07};
    ASSERT_EQ(m_link.Write(1, HOLDING_REGISTERS, 10, 2, block), 2);

    // Register n starts at byte 2 * (n - 1): register 2 at byte 2, register 10 at byte 18. Twenty
    // bytes end there, so register 11 is read by itself.
    unsigned char words[20] = {};
    ASSERT_EQ(m_link.Read(1, HOLDING_REGISTERS, 1, 10, words), 10);
    EXPECT_EQ(words[2], 0x12);
    EXPECT_EQ(words[3], 0x34);
    EXPECT_EQ(words[18], 0xBE);
    EXPECT_EQ(words[19], 0xEF);
    ASSERT_EQ(m_link.Read(1, HOLDING_REGISTERS, 11, 1, words), 1);
    EXPECT_EQ(words[1], 0x07);
}

TEST_F(PymodbusPeer, ArgumentsAreCheckedBeforeAnythingIsSent)
{
    // The buffer would hold even the refused sizes, 251 bytes for 2001 coils and 252 for 126
    // registers, so a missing check shows as a wrong result and not as an overrun.
    unsigned char buffer[256] = {};
    EXPECT_EQ(m_link.Read(1, COILS, 0, 1, buffer), CORVEX_ERROR_ARGUMENT);            // numbers count from 1
    EXPECT_EQ(m_link.Read(1, COILS, 1, 0, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Read(1, COILS, 1, 2001, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Read(1, HOLDING_REGISTERS, 1, 126, buffer), CORVEX_ERROR_ARGUMENT);
    // Three registers from 65535 would end at 65537, past 65536, the last number a 16-bit address
    // can reach.
    EXPECT_EQ(m_link.Read(1, HOLDING_REGISTERS, 65535, 3, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Read(1, PROGRAMMABLE_IO, 90, 7, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Read(1, RESET_SLAVE_ID, 0, 0, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Read(0, COILS, 1, 1, buffer), CORVEX_ERROR_ARGUMENT);              // nobody answers a broadcast
    EXPECT_EQ(m_link.Read(1, COILS, 1, 1, nullptr), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Write(1, DISCRETE_INPUTS, 1, 1, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Write(1, INPUT_REGISTERS, 1, 1, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Write(1, HOLDING_REGISTERS, 1, 124, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Write(1, RESET_SLAVE_ID, 1, 0, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Ioctl(1, IOCTL_GET_MODULE_INFO, nullptr), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(m_link.Ioctl(0, IOCTL_GET_MODULE_INFO, buffer), CORVEX_ERROR_ARGUMENT);
    // One past 247, the highest slave ID.
    unsigned char badId = 248;
    EXPECT_EQ(m_link.Ioctl(1, IOCTL_SET_SLAVE_ID, &badId), CORVEX_ERROR_ARGUMENT);
    comm_params_s badParams{14, 0};
    EXPECT_EQ(m_link.Ioctl(1, IOCTL_SET_COMM_PARAMS, &badParams), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(QX_SetPolarity(m_link.GetCorvexVersion3Handle(), 2), CORVEX_ERROR_ARGUMENT);
    EXPECT_EQ(QX_WriteAnalogOutputs(m_link.GetCorvexVersion3Handle(), 0, 4, 1, 0, buffer), CORVEX_ERROR_ARGUMENT);

    // The link is still in step: the next proper request succeeds.
    EXPECT_EQ(m_link.Read(1, COILS, 1, 8, buffer), 8);
}

TEST_F(PymodbusPeer, AnExceptionIsAFailureAndTheLinkStaysUsable)
{
    unsigned char buffer[16] = {};
    // Registers 60000 and 60001 pass the argument checks, so the refusal comes from the server as
    // an exception reply.
    EXPECT_EQ(m_link.Read(1, HOLDING_REGISTERS, 60000, 2, buffer), CORVEX_ERROR_EXCEPTION);
    EXPECT_EQ(m_link.Read(1, HOLDING_REGISTERS, 1, 2, buffer), 2);
}

TEST(ClosedLink, EveryOperationSaysSo)
{
    CCorvexW32 link;
    unsigned char buffer[16] = {};
    // The arguments here are valid, so the closed link is the one reason to fail.
    EXPECT_EQ(link.Read(1, COILS, 1, 1, buffer), CORVEX_ERROR_NOT_OPEN);
    EXPECT_EQ(link.Write(1, COILS, 1, 1, buffer), CORVEX_ERROR_NOT_OPEN);
    EXPECT_EQ(link.Ioctl(1, IOCTL_GET_MODULE_INFO, buffer), CORVEX_ERROR_NOT_OPEN);
    EXPECT_EQ(QX_ReadPIO(link.GetCorvexVersion3Handle(), buffer), CORVEX_ERROR_NOT_OPEN);
    EXPECT_EQ(link.getCommHandle(), -1);
    // A null handle is a bad argument, while the handle of a closed link, as above, reports that
    // nothing is open.
    EXPECT_EQ(QX_ReadPIO(nullptr, buffer), CORVEX_ERROR_ARGUMENT);
    EXPECT_STREQ(corvex_strerror(CORVEX_ERROR_NOT_OPEN), "no link is open");
}

TEST(ClosedLink, OpenFailsForWhatCannotBeReached)
{
    // A well-formed name whose target is absent gives the open error; an address with three of its
    // four parts is refused as an argument. For null, the test asks just for a non-zero result.
    CCorvexW32 link;
    char missingPort[] = "varnholt_rtu:///dev/nonexistent-port";
    EXPECT_EQ(link.Open(missingPort), CORVEX_ERROR_OPEN);
    char nobodyListens[] = "varnholt_tcp://127.0.0.1:1";
    EXPECT_EQ(link.Open(nobodyListens), CORVEX_ERROR_OPEN);
    char malformed[] = "varnholt_tcp://10.0.0";
    EXPECT_EQ(link.Open(malformed), CORVEX_ERROR_ARGUMENT);
    EXPECT_NE(link.Open(nullptr), 0);
}

TEST(Version, LibraryAndBuildNumbers)
{
    // The link is never opened: version numbers need no device. The outputs start at -1 so that a
    // call which leaves them untouched fails the checks.
    CCorvexW32 link;
    version_s version{-1, -1, -1};
    EXPECT_EQ(link.getVersion(&version), 0);
    EXPECT_GE(version.major, 1);
    int build = -1;
    EXPECT_EQ(QX_Version(nullptr, nullptr, nullptr, &build), 0);
    EXPECT_GE(build, 0);
}

} // namespace
