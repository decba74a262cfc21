// Every library operation against simulated modules, over TCP and over a pty line.
#include "simulated_modules.h"

#include <gtest/gtest.h>

#include <array>

namespace corvex::testing {
namespace {

// Calls the library's Read, Write, Ioctl and QX_ functions against simulated modules, then checks
// the return value and often the pin or register in the simulator. Bits are packed eight to a
// byte, lowest first, and registers go high byte first, as wordAt joins them: 0x02, 0x9F is 671.
// The QX_ functions take no slave ID and act on the module the link last spoke to, so the order of
// calls decides whom they reach.
uint16_t wordAt(const unsigned char* bytes, int index)
{
    return static_cast<uint16_t>(bytes[2 * index] << 8 | bytes[2 * index + 1]);
}

using Operations = SimulatedModules;

TEST_P(Operations, ModuleInfoReportsIdentityAndLine)
{
    module_info_s info{};
    ASSERT_EQ(m_link.Ioctl(kRelayModule, IOCTL_GET_MODULE_INFO, &info), 16);
    EXPECT_EQ(info.model_code, 420);
    // Code 4 is 9600 baud and parity code 0 is none, the line's settings at the start.
    EXPECT_EQ(info.baud_code, 4);
    EXPECT_EQ(info.parity_code, 0);
    EXPECT_GE(info.firmware_version, 1);
}

TEST_P(Operations, DigitalInputsAndCoils)
{
    ASSERT_TRUE(m_sim.setInputPin(module(kRelayModule), 3, true));
    ASSERT_TRUE(m_sim.setInputPin(module(kRelayModule), 16, true));
    unsigned char inputs[2] = {};
    ASSERT_EQ(m_link.Read(kRelayModule, DISCRETE_INPUTS, 1, 16, inputs), 16);
    // Input 3 is bit 2 of the first byte, 0x04, and input 16 is bit 7 of the second, 0x80.
    EXPECT_EQ(inputs[0], 0x04);
    EXPECT_EQ(inputs[1], 0x80);

    const unsigned char on = 1;
    ASSERT_EQ(m_link.Write(kRelayModule, COILS, 6, 1, &on), 1);
    EXPECT_TRUE(*m_sim.outputPin(module(kRelayModule), 6));
    unsigned char relays = 0;
    // The first coil asked for lands in bit 0 whatever its number, so coil 6 in a read from 5 is
    // bit 1, 0x02.
    ASSERT_EQ(m_link.Read(kRelayModule, COILS, 5, 4, &relays), 4);  // the second relay bank
    EXPECT_EQ(relays, 0x02);
    // Coils 1 and 8 on. The zeros are written too, which turns off coil 6 set above.
    const unsigned char pattern = 0x81;
    ASSERT_EQ(m_link.Write(kRelayModule, COILS, 1, 8, &pattern), 8);
    EXPECT_TRUE(*m_sim.outputPin(module(kRelayModule), 8));
    EXPECT_FALSE(*m_sim.outputPin(module(kRelayModule), 6));
}

TEST_P(Operations, ProgrammableIoImageDirectionsAndPolarity)
{
    const velkorsim::ModuleId pio = module(kProgrammableModule);
    // Ports 1 and 3 to input through the direction register, as the Programmable IO page does.
    const unsigned char directions[2] = {0x00, 0x05};
    ASSERT_EQ(m_link.Write(kProgrammableModule, HOLDING_REGISTERS, 3, 1, directions), 1);
    pio_config_s config{};
    ASSERT_EQ(m_link.Ioctl(kProgrammableModule, IOCTL_GET_PIO_CONFIG, &config), 20);
    EXPECT_EQ(config.port_count, 12);
    EXPECT_EQ(config.directions_low, 0x05);
    EXPECT_EQ(config.directions_high, 0x00);

    // The Ioctl just before spoke to the programmable module, so the handle acts on that one.
    QX_HANDLE qx = m_link.GetCorvexVersion3Handle();
    std::array<unsigned char, 4> ports{};
    // One byte for each of the first four ports, 1 for input: direction bits 0x05 come back as 1,
    // 0, 1, 0.
    ASSERT_EQ(QX_GetPIODirection(qx, ports.data()), 4);
    EXPECT_EQ(ports, (std::array<unsigned char, 4>{1, 0, 1, 0}));

    ASSERT_TRUE(m_sim.setInputPin(pio, 2, true));  // port 1, point 2
    std::array<unsigned char, 12> image{};
    image[1] = 0x08;                               // point 12: port 2 is an output port
    // Points are addressed from 0 here, unlike coils, and 96 points are 12 ports of 8. Point 12 is
    // bit 3 of the second byte, 0x08.
    ASSERT_EQ(m_link.Write(kProgrammableModule, PROGRAMMABLE_IO, 0, 96, image.data()), 96);
    EXPECT_TRUE(*m_sim.outputPin(pio, 12));
    image.fill(0);
    ASSERT_EQ(QX_ReadPIO(qx, image.data()), 12);
    // The image written had 0 here. An input port shows its pin, not what was last written.
    EXPECT_EQ(image[0], 0x02);
    EXPECT_EQ(image[1], 0x08);

    // Active-low: the module reports every point inverted.
    ASSERT_EQ(QX_SetPolarity(qx, 1), 1);
    ASSERT_EQ(QX_ReadPIO(qx, image.data()), 12);
    // The same pins as before, inverted: 0x02 becomes 0xFD and 0x08 becomes 0xF7.
    EXPECT_EQ(image[0], 0xFD);
    EXPECT_EQ(image[1], 0xF7);
    image.fill(0xFF);
    ASSERT_EQ(QX_WritePIO(qx, image.data()), 12);
    // Writing is inverted as well, so a 1 turns the output off. That is why port 2 reads back as
    // 0xFF below.
    EXPECT_FALSE(*m_sim.outputPin(pio, 12));

    unsigned char first = 0;
    ASSERT_EQ(m_link.Read(kProgrammableModule, PROGRAMMABLE_IO, 8, 8, &first), 8);  // port 2
    EXPECT_EQ(first, 0xFF);

    const unsigned char fourPorts[4] = {0, 1, 1, 0};
    ASSERT_EQ(QX_SetPIODirection(qx, fourPorts), 4);
    // Ports 2 and 3 are inputs, so bits 1 and 2 are set: 0x0006.
    EXPECT_EQ(*m_sim.holdingRegister(pio, 3), 0x0006);
}

TEST_P(Operations, AnalogConfigurationsReadingsAndSelfTestReferences)
{
    const velkorsim::ModuleId analog = module(kAnalogModule);
    ASSERT_TRUE(m_sim.setAnalogInput(analog, 2, 0x0ABC));
    ASSERT_TRUE(m_sim.setDaConfiguration(analog, 1, 0, 2));
    unsigned char readings[4] = {};
    ASSERT_EQ(m_link.Read(kAnalogModule, INPUT_REGISTERS, 1, 2, readings), 2);
    EXPECT_EQ(wordAt(readings, 1), 0x0ABC);

    da_config_s da{};
    ASSERT_EQ(m_link.Ioctl(kAnalogModule, IOCTL_GET_DA_CONFIG, &da), 12);
    EXPECT_EQ(da.gain, 1);
    EXPECT_EQ(da.range_ch1, 0);
    EXPECT_EQ(da.range_ch2, 2);

    ad_config_s ad{};
    ad.reference = 4;  // D/A 1 feeds A/D 1
    ad.channel_mode = 1;
    ad.range[15] = 3;
    ASSERT_EQ(m_link.Ioctl(kAnalogModule, IOCTL_SET_AD_CONFIG, &ad), 18);
    ad_config_s back{};
    ASSERT_EQ(m_link.Ioctl(kAnalogModule, IOCTL_GET_AD_CONFIG, &back), 18);
    EXPECT_EQ(back.channel_mode, 1);
    EXPECT_EQ(back.range[15], 3);

    const unsigned char code[2] = {0x02, 0x9F};  // 671
    ASSERT_EQ(m_link.Write(kAnalogModule, HOLDING_REGISTERS, 1, 1, code), 1);
    unsigned char reading[2] = {};
    ASSERT_EQ(m_link.Read(kAnalogModule, INPUT_REGISTERS, 1, 1, reading), 1);
    // The code written to output 1 comes back as the reading of input 1, which works only because
    // the reference was set before the write.
    EXPECT_EQ(wordAt(reading, 0), 671);
}

TEST_P(Operations, InputRangesAndAnalogOutputsThroughTheHandle)
{
    // The handle addresses the module the link last spoke to.
    module_info_s info{};
    // Called for its side effect: it makes this module the one the handle acts on.
    ASSERT_GT(m_link.Ioctl(kRangedInputModule, IOCTL_GET_MODULE_INFO, &info), 0);
    QX_HANDLE qx = m_link.GetCorvexVersion3Handle();
    std::array<unsigned char, 16> ranges{};
    ranges[0] = 7;
    ranges[15] = 4;
    ASSERT_EQ(QX_SetAnalogInputRanges(qx, ranges.data()), 16);
    std::array<unsigned char, 16> back{};
    ASSERT_EQ(QX_GetAnalogInputRanges(qx, back.data()), 16);
    EXPECT_EQ(back, ranges);

    // Turns the same handle to the output module. Without this call the analog outputs would be
    // sent to the ranged input module.
    ASSERT_GT(m_link.Ioctl(kOutputModule, IOCTL_GET_MODULE_INFO, &info), 0);
    // Two bytes per channel, high byte first, so eight channels fill the array and the write
    // returns 16.
    std::array<unsigned char, 16> codes{};
    codes[0] = 0x80;   // channel 1: 32768
    codes[15] = 0xFF;  // channel 8: 255
    ASSERT_EQ(QX_WriteAnalogOutputs(qx, 0, 8, 0, 0, codes.data()), 16);
    EXPECT_EQ(*m_sim.holdingRegister(module(kOutputModule), 1), 32768);
    EXPECT_EQ(*m_sim.holdingRegister(module(kOutputModule), 8), 255);
}

TEST_P(Operations, RangeConstraintsAndSlaveIdChanges)
{
    unsigned char constraints[8] = {};
    ASSERT_EQ(m_link.Read(kDigitalModule, HOLDING_REGISTERS, 300, 4, constraints), 4);
    EXPECT_EQ(wordAt(constraints, 1), 247);
    // Registers 300 to 303 become 1, 247, 4 and 10.
    const unsigned char wanted[8] = {0x00, 0x01, 0x00, 0xF7, 0x00, 0x04, 0x00, 0x0A};
    ASSERT_EQ(m_link.Write(kDigitalModule, HOLDING_REGISTERS, 300, 4, wanted), 4);
    EXPECT_EQ(*m_sim.holdingRegister(module(kDigitalModule), 303), 10);

    const unsigned char newId = 12;
    ASSERT_EQ(m_link.Ioctl(kDigitalModule, IOCTL_SET_SLAVE_ID, const_cast<unsigned char*>(&newId)), 1);
    module_info_s info{};
    // From here on the module answers at 12, so the old ID can no longer be used to reach it.
    ASSERT_EQ(m_link.Ioctl(12, IOCTL_GET_MODULE_INFO, &info), 16);
    EXPECT_EQ(info.model_code, 410);

    unsigned char unused = 0;
    // The reset needs no number, count or data, and success returns 0. The module is then found at
    // 247.
    ASSERT_EQ(m_link.Write(12, RESET_SLAVE_ID, 0, 0, &unused), 0);
    ASSERT_EQ(m_link.Ioctl(247, IOCTL_GET_MODULE_INFO, &info), 16);
    EXPECT_EQ(info.model_code, 410);
}

TEST_P(Operations, BroadcastReachesEveryModuleAndNoneAnswers)
{
    m_sim.clearRequests();
    const unsigned char on = 1;
    // No module replies to slave 0, so the result is 0 and not the count of coils written.
    ASSERT_EQ(m_link.Write(0, COILS, 1, 1, &on), 0);

    // The next request, made at once, finds the broadcast done, and nothing was left on the
    // link to be mistaken for its answer.
    unsigned char relays = 0;
    ASSERT_EQ(m_link.Read(kRelayModule, COILS, 1, 4, &relays), 4);
    EXPECT_EQ(relays, 0x01);
    EXPECT_TRUE(*m_sim.outputPin(module(kDigitalModule), 1));
    const std::vector<velkorsim::ServedRequest> served = m_sim.requests();
    // The broadcast counts as one request however many modules acted on it, and the read is the
    // second.
    ASSERT_EQ(served.size(), 2u);
    EXPECT_EQ(served[0].unit, 0);
    EXPECT_EQ(served[0].function, 5);
}

TEST_P(Operations, WrittenBytesReachTheWireUnchanged)
{
    m_sim.clearRequests();
    const unsigned char words[4] = {0x12, 0x34, 0xAB, 0xCD};
    ASSERT_EQ(m_link.Write(kOutputModule, HOLDING_REGISTERS, 3, 2, words), 2);
    const std::vector<velkorsim::ServedRequest> served = m_sim.requests();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].function, 16);
    // Register 3 goes out as address 2, and two registers use function 16.
    EXPECT_EQ(served[0].address, 2);
    EXPECT_EQ(served[0].count, 2);
    EXPECT_EQ(served[0].data, (std::vector<uint8_t>{0x12, 0x34, 0xAB, 0xCD}));
}

// Each test above runs once per transport, so none of them may depend on serial port settings.
INSTANTIATE_TEST_SUITE_P(Corvex, Operations, ::testing::Values(Transport::Tcp, Transport::Line), transportName);

} // namespace
} // namespace corvex::testing
