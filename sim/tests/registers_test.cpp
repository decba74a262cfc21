// What each kind of module serves at each address, read and written by a libmodbus client.
#include "tcp_client.h"

#include <thread>

namespace velkorsim::testing {
namespace {

using namespace std::chrono_literals;

using Registers = TcpSimulation;

constexpr uint8_t kIllegalFunction = 1;
constexpr int kIllegalAddress = 2;
constexpr uint8_t kIllegalValue = 3;
// Answered for a unit ID that no module on the endpoint has, as a gateway does for a target that
// stays silent.
constexpr int kGatewayTarget = 0x0B;

// Register numbers count from 1; libmodbus takes the wire address.
int address(int number) { return number - 1; }

TEST_F(Registers, IdentityBlock)
{
    add(410, 1, {.firmware = 7});
    add(8221, 2);
    uint16_t identity[5] = {};
    ASSERT_EQ(modbus_read_input_registers(unit(1), address(1001), 5, identity), 5);
    // In order: model, kind of interface, baud code, parity, and the firmware number given to add.
    EXPECT_EQ(std::vector<uint16_t>(identity, identity + 5), (std::vector<uint16_t>{410, 0, 4, 0, 7}));
    ASSERT_EQ(modbus_read_input_registers(unit(2), address(1002), 1, identity), 1);
    EXPECT_EQ(identity[0], 2);  // USB (Modbus RTU)
}

TEST_F(Registers, DigitalBanksAreNumberedAcrossBanks)
{
    ModuleId relay = add(420, 2);  // INPUT8, INPUT8, RELAY4, RELAY4
    ASSERT_TRUE(m_sim.setInputPin(relay, 3, true));
    // Pins 3 and 16 lie in different banks. Finding them at bits 2 and 15 shows that the second
    // bank's numbers follow on from the first's.
    ASSERT_TRUE(m_sim.setInputPin(relay, 16, true));
    uint8_t bits[16] = {};
    ASSERT_EQ(modbus_read_input_bits(unit(2), 0, 16, bits), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(bits[i], (i == 2 || i == 15) ? 1 : 0) << "input " << i + 1;
    // One input too many refuses the whole read instead of shortening it.
    EXPECT_EQ(exceptionOf(modbus_read_input_bits(unit(2), 0, 17, bits)), kIllegalAddress);

    ASSERT_EQ(modbus_write_bit(unit(2), 4, 1), 1);
    const uint8_t pattern[8] = {1, 0, 1, 0, 1, 0, 0, 1};
    ASSERT_EQ(modbus_write_bits(unit(2), 0, 8, pattern), 8);
    for (int point = 1; point <= 8; ++point)
        EXPECT_EQ(*m_sim.outputPin(relay, point), pattern[point - 1] == 1) << point;
    // Wire address 8 is a ninth coil, one past the two banks of four relays.
    EXPECT_EQ(exceptionOf(modbus_write_bit(unit(2), 8, 1)), kIllegalAddress);
    EXPECT_FALSE(m_sim.setInputPin(relay, 17, true));
}

TEST_F(Registers, ActiveLowPolarityInvertsInputsAndOutputs)
{
    ModuleId relay = add(420, 2);
    // With 1 in this register the pins keep their levels, but each bit read or written stands for
    // the opposite level.
    ASSERT_EQ(modbus_write_register(unit(2), address(1105), 1), 1);
    uint8_t bits[2] = {};
    ASSERT_TRUE(m_sim.setInputPin(relay, 2, true));
    ASSERT_EQ(modbus_read_input_bits(unit(2), 0, 2, bits), 2);
    EXPECT_EQ(bits[0], 1);  // pin low reads 1
    EXPECT_EQ(bits[1], 0);
    ASSERT_EQ(modbus_write_bit(unit(2), 0, 1), 1);
    EXPECT_FALSE(*m_sim.outputPin(relay, 1));  // coil 1 drives the pin low
    ASSERT_EQ(modbus_read_bits(unit(2), 0, 1, bits), 1);
    EXPECT_EQ(bits[0], 1);
    // The register exists and only the value is out of range, hence an illegal value and not an
    // illegal address.
    EXPECT_EQ(exceptionOf(modbus_write_register(unit(2), address(1105), 2)), kIllegalValue);
}

TEST_F(Registers, ProgrammableIoPortsFollowTheirDirections)
{
    ModuleId pio = add(462, 4);
    uint16_t registers[9] = {};
    ASSERT_EQ(modbus_read_registers(unit(4), 0, 9, registers), 9);
    // Register 3 has a direction bit for each port, 1 for input: ports 1 to 6 in the low byte and
    // 7 to 12 in the high byte. Below, 0x3D3E clears bit 0 of the low byte and bit 1 of the high
    // byte, which turns ports 1 and 8 into outputs.
    EXPECT_EQ(registers[2], 0x3F3F);  // every port starts as an input

    // Port 1's preset in the low byte of register 4, port 8's in the high byte of register 7.
    ASSERT_EQ(modbus_write_register(unit(4), address(4), 0x00A5), 1);
    ASSERT_EQ(modbus_write_register(unit(4), address(7), 0x1200), 1);
    ASSERT_EQ(modbus_write_register(unit(4), address(3), 0x3D3E), 1);  // ports 1 and 8 out
    // Each port has eight points, so port 8 starts at point 7 * 8 + 1 = 57.
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_EQ(*m_sim.outputPin(pio, 1 + bit), ((0xA5 >> bit) & 1) == 1) << bit;
        EXPECT_EQ(*m_sim.outputPin(pio, 57 + bit), ((0x12 >> bit) & 1) == 1) << bit;
    }

    // A written bit of an input port is ignored; the port shows its pins.
    ASSERT_TRUE(m_sim.setInputPin(pio, 10, true));
    const uint8_t on[1] = {1};
    // Wire address 8 is point 9, the first of port 2, which is still an input. The write is
    // acknowledged, yet the pin is not driven.
    ASSERT_EQ(modbus_write_bits(unit(4), 8, 1, on), 1);
    EXPECT_FALSE(*m_sim.outputPin(pio, 9));
    uint8_t image[96] = {};
    ASSERT_EQ(modbus_read_input_bits(unit(4), 0, 96, image), 96);
    // 0xA5 is 10100101 in binary, so its lowest bit is on and the next one off.
    EXPECT_EQ(image[0], 1);  // port 1 as driven: 0xA5
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[8], 0);
    EXPECT_EQ(image[9], 1);  // port 2 as sensed

    uint16_t config[10] = {};
    ASSERT_EQ(modbus_read_input_registers(unit(4), address(1011), 10, config), 10);
    EXPECT_EQ(config[0], 0x0C00);  // 12 ports, active-high
    // The bytes here are the other way round from the holding registers: 0x3D3E written to
    // register 3 shows as 0x3E3D, and port 1's preset 0xA5 moves from the low to the high byte.
    EXPECT_EQ(config[1], 0x3E3D);  // directions low, high
    EXPECT_EQ(config[2], 0xA500);  // presets of ports 1 and 2
}

TEST_F(Registers, PointsOfMissingPortsReadZeroAndIgnoreWrites)
{
    ModuleId pio = add(160, 1);  // 4 ports
    // Point 40 belongs to port 5, which this module lacks. Setting the pin still succeeds, but
    // reading it gives 0.
    ASSERT_TRUE(m_sim.setInputPin(pio, 40, true));
    uint8_t image[96] = {};
    ASSERT_EQ(modbus_read_input_bits(unit(1), 0, 96, image), 96);
    EXPECT_EQ(image[39], 0);
    // Clearing all direction bits makes every port an output, so a point that stays off below is
    // off because its port is missing.
    ASSERT_EQ(modbus_write_register(unit(1), address(3), 0), 1);
    // The ones reach beyond point 33, the first without a port, and the rest of the array is zero.
    const uint8_t allOn[96] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                               1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(modbus_write_bits(unit(1), 0, 96, allOn), 96);
    // Four ports make 32 points, so 32 is the last one driven and 33 the first one ignored.
    EXPECT_TRUE(*m_sim.outputPin(pio, 32));
    EXPECT_FALSE(*m_sim.outputPin(pio, 33));
}

TEST_F(Registers, SelfTestReferencesLoopTheDaOutputsBack)
{
    ModuleId analog = add(470, 5);
    ASSERT_TRUE(m_sim.setAnalogInput(analog, 1, 1000));
    ASSERT_TRUE(m_sim.setAnalogInput(analog, 2, 2000));
    const uint16_t codes[2] = {95, 4095};
    ASSERT_EQ(modbus_write_registers(unit(5), 0, 2, codes), 2);
    EXPECT_EQ(exceptionOf(modbus_write_register(unit(5), 0, 4096)), kIllegalValue);

    struct Case {
        uint16_t reference;
        uint16_t channel1, channel2;
    };
    // Reference 0 reads the inputs as set, and 1 puts ground on channel 1. 4 loops output 1 (95)
    // back to channel 1, and 8 loops output 2 (4095) back to channel 2. The channel that is not
    // involved keeps its own input each time.
    const Case cases[] = {{0, 1000, 2000}, {1, 0, 2000}, {4, 95, 2000}, {8, 1000, 4095}};
    for (const Case& c : cases) {
        // The reference sits in the high byte, so 4 is written as 0x0400.
        ASSERT_EQ(modbus_write_register(unit(5), address(1111), c.reference << 8), 1);
        uint16_t readings[2] = {};
        ASSERT_EQ(modbus_read_input_registers(unit(5), 0, 2, readings), 2);
        EXPECT_EQ(readings[0], c.channel1) << "reference " << c.reference;
        EXPECT_EQ(readings[1], c.channel2) << "reference " << c.reference;
    }

    ASSERT_TRUE(m_sim.setDaConfiguration(analog, 1, 0, 2));
    uint16_t da[3] = {};
    ASSERT_EQ(modbus_read_input_registers(unit(5), address(1021), 3, da), 3);
    EXPECT_EQ(std::vector<uint16_t>(da, da + 3), (std::vector<uint16_t>{1, 0, 2}));
}

TEST_F(Registers, SelfTestReferencesStrayAsSet)
{
    ModuleId analog = add(470, 5);
    ASSERT_TRUE(m_sim.setGroundOffset(analog, 5));
    // The error of -10 applies to codes from 415 up. The call for output 2 gives no such start,
    // and its -200 already shows at code 95.
    ASSERT_TRUE(m_sim.setLoopbackError(analog, 1, -10, 415));
    ASSERT_TRUE(m_sim.setLoopbackError(analog, 2, -200));

    struct Case {
        uint16_t reference;
        uint16_t code;   // written to both outputs
        int channel;     // read
        uint16_t reading;
    };
    // Ground reads its offset, 5. On output 1, code 255 lies below 415 and comes back unchanged,
    // while 415 gives 405 and 4095 gives 4085. On output 2, 95 - 200 stops at 0 and 4095 - 200
    // gives 3895. The ground offset is not added to looped-back codes.
    const Case cases[] = {{1, 0, 1, 5}, {4, 255, 1, 255}, {4, 415, 1, 405}, {4, 4095, 1, 4085}, {8, 95, 2, 0},
                          {8, 4095, 2, 3895}};
    for (const Case& c : cases) {
        const uint16_t codes[2] = {c.code, c.code};
        ASSERT_EQ(modbus_write_registers(unit(5), 0, 2, codes), 2);
        ASSERT_EQ(modbus_write_register(unit(5), address(1111), c.reference << 8), 1);
        uint16_t reading = 0;
        ASSERT_EQ(modbus_read_input_registers(unit(5), address(c.channel), 1, &reading), 1);
        EXPECT_EQ(reading, c.reading) << "reference " << c.reference << ", code " << c.code;
    }

    ModuleId digital = add(410, 6);
    // The 410 has no analog side to disturb, and the 470 has only two outputs, so a third is
    // refused too.
    EXPECT_FALSE(m_sim.setGroundOffset(digital, 5));
    EXPECT_FALSE(m_sim.setLoopbackError(analog, 3, 1));
}

TEST_F(Registers, GroundReferencedModeLeavesReadingsAloneWithoutDaOutputs)
{
    ModuleId analog = add(570, 6);
    ASSERT_TRUE(m_sim.setAnalogInput(analog, 1, 0x4000));
    // This is reference 1, which makes channel 1 of a 470 read ground. The 570 has no DA outputs,
    // so it takes the write and goes on reading its input.
    ASSERT_EQ(modbus_write_register(unit(6), address(1111), 0x0100), 1);
    uint16_t reading = 0;
    ASSERT_EQ(modbus_read_input_registers(unit(6), 0, 1, &reading), 1);
    EXPECT_EQ(reading, 0x4000);
    EXPECT_EQ(exceptionOf(modbus_read_input_registers(unit(6), 8, 1, &reading)), kIllegalAddress);
}

TEST_F(Registers, RampClimbsUntilTheChannelIsSetAgain)
{
    ModuleId analog = add(470, 2);
    // The 470 has 16 channels, so 17 is refused.
    ASSERT_FALSE(m_sim.setAnalogRamp(analog, 17, 0x0FFF, 1s));
    ASSERT_TRUE(m_sim.setAnalogRamp(analog, 1, 0x0FFF, 1min));
    uint16_t first = 0;
    uint16_t later = 0;
    ASSERT_EQ(modbus_read_input_registers(unit(2), 0, 1, &first), 1);
    std::this_thread::sleep_for(300ms);  // the ramp climbs about 20 counts in 300 ms
    ASSERT_EQ(modbus_read_input_registers(unit(2), 0, 1, &later), 1);
    EXPECT_LT(first, later);
    EXPECT_LE(later, 0x0FFF);

    ASSERT_TRUE(m_sim.setAnalogInput(analog, 1, 0x0123));
    // Waiting once more shows that the ramp has ended. If it still ran, it would have overwritten
    // the set value by now.
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(modbus_read_input_registers(unit(2), 0, 1, &later), 1);
    EXPECT_EQ(later, 0x0123);
}

TEST_F(Registers, LargeModuleServesAllItsChannels)
{
    ModuleId big = add(9156, 3);
    ASSERT_TRUE(m_sim.setAnalogInput(big, 72, 0xBEEF));
    // All 72 channels fit in one request, as Modbus allows 125 registers.
    uint16_t readings[72] = {};
    ASSERT_EQ(modbus_read_input_registers(unit(3), 0, 72, readings), 72);
    EXPECT_EQ(readings[71], 0xBEEF);
    ASSERT_EQ(modbus_write_bit(unit(3), 71, 1), 1);
    EXPECT_TRUE(*m_sim.outputPin(big, 72));
}

TEST_F(Registers, AnalogOutputCodes)
{
    ModuleId outputs = add(6525, 8);
    // These outputs use the full 16 bits, unlike those of the 470, which end at 4095.
    const uint16_t codes[4] = {0, 32768, 65535, 1};
    ASSERT_EQ(modbus_write_registers(unit(8), 0, 4, codes), 4);
    for (int channel = 1; channel <= 4; ++channel)
        EXPECT_EQ(*m_sim.holdingRegister(outputs, channel), codes[channel - 1]);
    EXPECT_EQ(exceptionOf(modbus_write_register(unit(8), 4, 1)), kIllegalAddress);
}

TEST_F(Registers, RangeConstraintsAreCheckedAndWrittenWhole)
{
    ModuleId digital = add(410, 1);
    add(6520, 2);
    uint16_t constraints[4] = {};
    ASSERT_EQ(modbus_read_registers(unit(1), address(300), 4, constraints), 4);
    EXPECT_EQ(std::vector<uint16_t>(constraints, constraints + 4), (std::vector<uint16_t>{1, 247, 1, 10}));

    // Only the first value is out of range. 200 is acceptable in itself, as the later write shows,
    // yet register 301 must keep 247 because the block is refused as a whole.
    const uint16_t badLow[4] = {0, 200, 4, 10};
    EXPECT_EQ(exceptionOf(modbus_write_registers(unit(1), address(300), 4, badLow)), kIllegalValue);
    EXPECT_EQ(*m_sim.holdingRegister(digital, 301), 247);  // nothing of the refused write stays

    const uint16_t narrower[4] = {5, 200, 4, 9};
    ASSERT_EQ(modbus_write_registers(unit(1), address(300), 4, narrower), 4);
    EXPECT_EQ(*m_sim.holdingRegister(digital, 302), 4);
    // The 6520 has no range constraints, so for it the registers themselves do not exist.
    EXPECT_EQ(exceptionOf(modbus_read_registers(unit(2), address(300), 1, constraints)), kIllegalAddress);
}

TEST_F(Registers, SlaveIdChangeAnswersFromTheOldIdAndResetReturnsTo247)
{
    ModuleId module = add(410, 1);
    ASSERT_EQ(modbus_write_register(unit(1), address(1101), 5), 1);  // libmodbus checks the unit
    EXPECT_EQ(*m_sim.slaveId(module), 5);
    uint16_t value = 0;
    // Once the write has been answered, the old ID belongs to nobody.
    EXPECT_EQ(exceptionOf(modbus_read_registers(unit(1), address(1101), 1, &value)), kGatewayTarget);
    ASSERT_EQ(modbus_read_registers(unit(5), address(1101), 1, &value), 1);
    EXPECT_EQ(value, 5);

    // Register 1104 resets the module only for the value 0xA55A. Any other value is an error and
    // must leave the ID as it is.
    EXPECT_EQ(exceptionOf(modbus_write_register(unit(5), address(1104), 0x1234)), kIllegalValue);
    EXPECT_EQ(exceptionOf(modbus_write_register(unit(5), address(1101), 248)), kIllegalValue);
    ASSERT_EQ(modbus_write_register(unit(5), address(1104), 0xA55A), 1);
    EXPECT_EQ(*m_sim.slaveId(module), 247);
}

TEST_F(Registers, BaudAndParityAreWrittenTogether)
{
    ModuleId module = add(410, 1);
    // The baud code cannot be written without the parity, so a module never ends up with half of a
    // new setting.
    EXPECT_EQ(exceptionOf(modbus_write_register(unit(1), address(1102), 6)), kIllegalAddress);
    const uint16_t badBaud[2] = {14, 0};
    EXPECT_EQ(exceptionOf(modbus_write_registers(unit(1), address(1102), 2, badBaud)), kIllegalValue);
    const uint16_t settings[2] = {6, 2};
    ASSERT_EQ(modbus_write_registers(unit(1), address(1102), 2, settings), 2);
    EXPECT_EQ(*m_sim.lineSettings(module), (LineSettings{6, 2}));
    uint16_t reported[2] = {};
    // Input registers 1003 and 1004 report the same pair that holding registers 1102 and 1103 set.
    ASSERT_EQ(modbus_read_input_registers(unit(1), address(1003), 2, reported), 2);
    EXPECT_EQ(reported[0], 6);
    EXPECT_EQ(reported[1], 2);
}

TEST_F(Registers, RefusesWhatNoModuleHas)
{
    add(410, 1);
    RawTcp raw(m_address, m_port);
    ASSERT_TRUE(raw.connected());
    raw.send(mbapFrame(7, 1, {0x41, 0x00}));
    // An exception reply repeats the function code with its top bit set, so 0x41 comes back as
    // 0xC1. Its 9 bytes are 7 of header, the function and the exception code.
    EXPECT_EQ(raw.receive(9, 1s), mbapFrame(7, 1, {0xC1, kIllegalFunction}));
    raw.send(mbapFrame(8, 1, {0x03, 0x00, 0x00, 0x00, 126}));  // more than 125 registers
    EXPECT_EQ(raw.receive(9, 1s), mbapFrame(8, 1, {0x83, kIllegalValue}));
    raw.send(mbapFrame(9, 1, {0x05, 0x00, 0x00, 0x12, 0x34}));  // a coil is FF00 or 0000
    EXPECT_EQ(raw.receive(9, 1s), mbapFrame(9, 1, {0x85, kIllegalValue}));

    // Written out by hand because mbapFrame always fills in a matching length. A length of 0 does
    // not even cover the unit byte, so the start of the next frame is unknown and the connection
    // has to be closed.
    raw.send({0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01});  // a length no frame has
    EXPECT_TRUE(raw.closedByPeer(1s));

    uint16_t registers[1] = {};
    EXPECT_EQ(exceptionOf(modbus_read_registers(unit(99), address(1101), 1, registers)), kGatewayTarget);
    EXPECT_EQ(exceptionOf(modbus_read_registers(unit(1), address(2000), 1, registers)), kIllegalAddress);
}

TEST_F(Registers, AddingModulesAndFaultsChecksWhatItIsGiven)
{
    ModuleId module = add(410, 1);
    // A refused fault or module gives a false result that the caller must check. Nothing is thrown
    // and no value is adjusted to fit.
    EXPECT_FALSE(m_sim.setFault(module, Fault::exception(0)));
    EXPECT_FALSE(m_sim.setFault(module, Fault::lateReply(-1)));
    EXPECT_FALSE(m_sim.setFault(ModuleId{999}, Fault::noReply()));
    EXPECT_FALSE(m_sim.addModule(m_endpoint, 999));
    EXPECT_FALSE(m_sim.addModule(m_endpoint, 410, {.slaveId = 0}));
    EXPECT_FALSE(m_sim.addModule(m_endpoint, 410, {.slaveId = 1}));  // taken
    EXPECT_FALSE(m_sim.addModule(m_endpoint, 410, {.slaveId = 2, .baudCode = 14}));
    EXPECT_FALSE(m_sim.addModule(TransportId{999}, 410));
    auto refused = m_sim.openTcp("not an address", 0);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not an address"), std::string::npos);

    // Closing an endpoint takes its modules with it, and its ID is no longer valid for a second
    // close.
    ASSERT_TRUE(m_sim.closeTransport(m_endpoint));
    EXPECT_TRUE(m_sim.modules().empty());
    EXPECT_FALSE(m_sim.closeTransport(m_endpoint));
}

} // namespace
} // namespace velkorsim::testing
