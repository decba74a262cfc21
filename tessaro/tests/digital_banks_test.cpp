// The widget-free rules of the Digital IO and Programmable IO tabs: which points each shown
// bank holds, the whole-image write of a programmable module, and where each bank's
// direction and presets sit in the register block.
#include <tessaro/digital_banks.h>
#include <tessaro/pio_image.h>
#include <tessaro/pio_registers.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using tessaro::SlotBanks;

// Copies the fixed layout into a vector, the form that slotsOfPair() is given throughout these
// tests.
std::vector<bank_io_type> layoutOf(uint16_t model)
{
    auto banks = corvex::fixedBankLayout(model);
    return {banks.begin(), banks.end()};
}

// Pairs count from 0. A run index is a bank's place among the banks numbered together with it,
// inputs apart from relays, also from 0.
struct PairCase {
    uint16_t model;
    int pair;
    std::array<bank_io_type, 2> kinds;
    std::array<int, 2> runIndexes;
};

class PairsOfAModel : public testing::TestWithParam<PairCase> {};

TEST_P(PairsOfAModel, ShowTheirBanksWithTheRunIndexOfEach)
{
    const PairCase& c = GetParam();
    const SlotBanks shown = tessaro::slotsOfPair(layoutOf(c.model), c.pair, false);
    EXPECT_EQ(shown.kinds, c.kinds);
    for (size_t slot = 0; slot < 2; ++slot) {
        // An empty slot has no meaningful run index, so the 0 given for it in the table is only a
        // filler and is not compared.
        if (c.kinds[slot] != BANK_NONE) {
            EXPECT_EQ(shown.runIndexes[slot], c.runIndexes[slot]) << "slot " << slot;
        }
    }
}

// Model 421 has one input bank followed by three relay banks. Its first pair holds input 0 and
// relay 0, so the second pair holds relays 1 and 2. The last case gives a model without banks two
// empty slots.
INSTANTIATE_TEST_SUITE_P(Layouts, PairsOfAModel, testing::Values(
    PairCase{420, 0, {BANK_INPUT8, BANK_INPUT8}, {0, 1}},
    PairCase{420, 1, {BANK_RELAY4, BANK_RELAY4}, {0, 1}},
    PairCase{421, 0, {BANK_INPUT8, BANK_RELAY4}, {0, 0}},
    PairCase{421, 1, {BANK_RELAY4, BANK_RELAY4}, {1, 2}},
    PairCase{130, 0, {BANK_INPUT4, BANK_NONE}, {0, 0}},
    PairCase{520, 1, {BANK_RELAY4, BANK_NONE}, {1, 0}},
    PairCase{370, 0, {BANK_RELAY2, BANK_INPUT4}, {0, 0}},
    PairCase{9156, 0, {BANK_NONE, BANK_NONE}, {0, 0}}),
    [](const auto& info) { return "Model" + std::to_string(info.param.model) + "Pair" + std::to_string(info.param.pair + 1); });

TEST(ProgrammablePorts, AreNumberedByPositionWhateverTheirKind)
{
    pio_config_s record{};
    // A set bit means input. The low byte holds ports 1 to 6 and the high byte ports 7 to 12, so
    // bit 5 of the high byte is port 12.
    record.directions_low = 0b000101;   // ports 1 and 3
    record.directions_high = 0b100000;  // port 12
    const auto banks = tessaro::banksFromPioConfig(record, 12);
    ASSERT_EQ(banks.size(), 12u);
    EXPECT_EQ(banks[0], BANK_INPUT8);
    EXPECT_EQ(banks[1], BANK_OUTPUT8);
    EXPECT_EQ(banks[2], BANK_INPUT8);
    EXPECT_EQ(banks[11], BANK_INPUT8);

    // The last argument switches to numbering by position: pair 5 holds ports 11 and 12 with run
    // indexes 10 and 11, though one is an output and the other an input. Port 12 then starts at
    // point 11 * 8 + 1 = 89.
    const SlotBanks last = tessaro::slotsOfPair(banks, 5, true);
    EXPECT_EQ(last.kinds, (std::array{BANK_OUTPUT8, BANK_INPUT8}));
    EXPECT_EQ(last.runIndexes, (std::array{10, 11}));
    EXPECT_EQ(tessaro::firstPointOf(last.runIndexes[1], 8), 89);

    // One byte for each bank; any value other than 0 counts as input, as the 7 shows.
    EXPECT_EQ(tessaro::banksFromDirectionBytes(std::vector<uint8_t>{0, 1, 0, 7}),
              (std::vector{BANK_OUTPUT8, BANK_INPUT8, BANK_OUTPUT8, BANK_INPUT8}));
}

TEST(BankPairTexts, NameEachPairOfBanks)
{
    EXPECT_EQ(tessaro::bankPairTexts(12).back(), "11 - 12");
    EXPECT_EQ(tessaro::bankPairTexts(4), (std::vector<std::string>{"1 - 2", "3 - 4"}));
    EXPECT_TRUE(tessaro::bankPairTexts(0).empty());
}

TEST(WholeImageWrite, ChangesOneBitAndZeroesTheInputPorts)
{
    tessaro::PioImage lastRead{};
    lastRead.fill(0xFF);
    lastRead[1] = 0x01;
    lastRead[3] = 0x40;
    std::vector<bank_io_type> banks(12, BANK_OUTPUT8);
    banks[0] = banks[2] = BANK_INPUT8;

    // Points count from 1 through all ports, so point 12 is bit 3 of the second port: 0x01 becomes
    // 0x09. The other outputs keep what was last read, and the two input ports go out as 0
    // although they were read as 0xFF.
    tessaro::PioImage written = tessaro::imageSwitchingPoint(lastRead, banks, 12, 1);
    EXPECT_EQ(written[0], 0x00);
    EXPECT_EQ(written[1], 0x09);
    EXPECT_EQ(written[2], 0x00);
    EXPECT_EQ(written[3], 0x40);
    EXPECT_EQ(written[11], 0xFF);

    // Starts again from the last read image, not from the one written above, so switching off
    // point 9 leaves 0x00 and not 0x08.
    written = tessaro::imageSwitchingPoint(lastRead, banks, 9, 0);
    EXPECT_EQ(written[1], 0x00);
}

TEST(RegisterBlock, HoldsEachBanksDirectionAndPresetWhereTheModuleDoes)
{
    // Registers 1-9 as read, high byte first: register 3 = 0x0205, register 7 = 0xA55A.
    tessaro::RegisterBlock block{};
    // Register n starts at byte (n - 1) * 2, so register 3 is bytes 4 and 5 and register 7 is
    // bytes 12 and 13.
    block[4] = 0x02;
    block[5] = 0x05;
    block[12] = 0xA5;
    block[13] = 0x5A;

    EXPECT_TRUE(tessaro::bankIsInput(block, 0));
    EXPECT_FALSE(tessaro::bankIsInput(block, 1));
    EXPECT_TRUE(tessaro::bankIsInput(block, 2));
    EXPECT_TRUE(tessaro::bankIsInput(block, 7));  // bank 8: bit 1 of the high byte
    // Two banks share a preset register, starting at register 4, with the even index in the low
    // byte. Index 7 is therefore the high byte of register 7, and index 0 is the low byte of
    // register 4, which is byte 7.
    EXPECT_EQ(tessaro::presetRegisterOf(7), 7);
    EXPECT_EQ(block[static_cast<size_t>(tessaro::presetByteOf(7))], 0xA5);
    EXPECT_EQ(block[static_cast<size_t>(tessaro::presetByteOf(6))], 0x5A);
    EXPECT_EQ(tessaro::presetRegisterOf(0), 4);
    EXPECT_EQ(tessaro::presetByteOf(0), 7);

    block[5] = 0xC5;  // bits 6 and 7 carry no bank and go when a bank turns to output
    tessaro::setBankDirection(block, 2, false);
    // 0xC5 without bit 2 would be 0xC1; dropping bits 6 and 7 as well leaves 0x01.
    EXPECT_EQ(block[5], 0x01);
    tessaro::setBankDirection(block, 6, true);
    // Index 6 is bit 0 of the high byte, so 0x02 becomes 0x03 and the low byte stays as it was.
    EXPECT_EQ(tessaro::registerBytes(block, 3), (std::array<uint8_t, 2>{0x03, 0x01}));
    tessaro::setAllDirections(block, tessaro::kAllBanksInput);
    EXPECT_EQ(tessaro::registerBytes(block, 3), (std::array<uint8_t, 2>{0x3F, 0x3F}));
}

TEST(PresetRows, TravelAsOneBitEachAndUnchosenRowsSetTheirBitAndAllAbove)
{
    const tessaro::PresetRows rows = tessaro::PresetsFromByte(0x81);
    EXPECT_EQ(rows, (tessaro::PresetRows{1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(tessaro::PresetsToByte(rows), 0x81);
    EXPECT_EQ(tessaro::PresetsToByte({-1, -1, -1, -1, -1, -1, -1, -1}), 0xFF);
    // Row 0 sets bit 0. The unchosen row 3 sets bits 3 to 7, which is 0xF8, even though the rows
    // after it are 0. Together they make 0xF9.
    EXPECT_EQ(tessaro::PresetsToByte({1, 0, 0, -1, 0, 0, 0, 0}), 0xF9);
}

} // namespace
