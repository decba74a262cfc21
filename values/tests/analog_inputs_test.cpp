// The widget-free rules of the A/D Inputs tab: value texts digit for digit, the entry each
// range code selects, and the channel group entries.
#include <values/analog_inputs.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using values::analogModel;

struct ValueCase {
    uint16_t model;
    uint8_t code;
    uint16_t raw;
    bool hexadecimal;
    bool gain;
    int mode;  // entry of the channel mode list
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ValueCase& c)
{
    return out << "model " << c.model << " code " << int(c.code) << " raw " << c.raw << (c.hexadecimal ? " hex" : "")
               << (c.gain ? " gain" : "") << " mode " << c.mode;
}

class ValueTexts : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueTexts, MatchTheReadingDigitForDigit)
{
    const ValueCase& c = GetParam();
    const values::AnalogModel& model = analogModel(c.model);
    const values::ValueContext context{.model = c.model,
                                        .hexadecimal = c.hexadecimal,
                                        .gainTicked = c.gain,
                                        .currentLoop = c.mode == values::kCurrentLoop,
                                        .resolution = model.resolution,
                                        .shunt = model.shunt};
    EXPECT_EQ(values::valueText(context, c.code, c.raw), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EveryRule, ValueTexts,
    testing::Values(
        // Single precision, 12 bits: sign extension of the codes below zero only.
        ValueCase{170, 3, 0x0800, false, false, 0, "-10.000 V"},
        ValueCase{170, 1, 0x0FFF, false, false, 0, "-0.002 V"},
        ValueCase{170, 2, 0x0800, false, false, 0, "+5.000 V"},
        // Signed readings of a 12-bit converter are its low 12 bits, whatever a faulty module sets above.
        ValueCase{170, 3, 0xFFFF, false, false, 0, "-0.005 V"},
        ValueCase{170, 3, 0x8000, false, false, 0, "+0.000 V"},
        ValueCase{170, 3, 0xF7FF, false, false, 0, "+9.995 V"},
        ValueCase{470, 1, 0xFFFF, false, false, 2, "-0.010 mA"},
        ValueCase{6511, 0, 0, false, false, 0, "+0.000 V"},
        ValueCase{470, 9, 0x0FFF, false, false, 0, "+0.000 V"},  // a code without a span
        // 16 bits, with the wider span of code 3 and three decimals whatever the rest says.
        ValueCase{570, 3, 0x4000, false, false, 0, "+7.500 V"},
        ValueCase{570, 1, 0xFFFF, false, false, 0, "-0.000 V"},
        ValueCase{9137, 3, 0x8000, false, false, 0, "-15.000 V"},
        // Gain, shunt and current loop.
        ValueCase{470, 3, 0x07FF, false, true, 0, "+0.9995 V"},
        ValueCase{470, 0, 0x0800, false, false, 2, "10.040 mA"},
        ValueCase{370, 0, 2048, false, false, 0, "12.500 mA"},
        ValueCase{370, 2, 2048, false, false, 0, "+5.255 V"},
        // Double-precision factors, signed but for the current range.
        ValueCase{6513, 5, 0xFFFF, false, false, 0, "-0.0 mV"},
        ValueCase{6513, 7, 0xFFFF, false, false, 0, "24.938 mA"},
        ValueCase{6513, 6, 0x8000, false, false, 0, "-153.10 mV"},
        ValueCase{9243, 4, 0x7FFF, false, false, 0, "+1.000 V"},
        ValueCase{9243, 0, 0x8000, false, false, 0, "-10.000 V"},
        ValueCase{6513, 1, 0x4000, false, false, 0, "+2.513 V"},
        // The fixed factors, which have their own hexadecimal form.
        ValueCase{6510, 2, 0xFFFF, true, false, 0, "+12.000 V"},
        ValueCase{6510, 1, 0x8000, false, false, 0, "+3.000 V"},
        ValueCase{9181, 3, 0xFFFF, false, false, 0, "+24.096 mA"},
        ValueCase{6510, 3, 2048, false, false, 0, "+0.753 mA"},
        ValueCase{9181, 0, 0x0ABC, false, false, 0, "0ABC"},
        // Hexadecimal for every other model.
        ValueCase{470, 3, 0x0ABC, true, true, 2, "0ABC"},
        ValueCase{6513, 7, 0x0ABC, true, false, 0, "0ABC"},
        ValueCase{370, 0, 0xF00D, true, false, 0, "F00D"}));

TEST(RangeLists, ShowACodeByPositionOrByTheEntryStandingForIt)
{
    EXPECT_EQ(values::entryOfCode(analogModel(470), 3), 3);
    EXPECT_EQ(values::entryOfCode(analogModel(470), 4), -1);  // past the list: no selection
    EXPECT_EQ(values::entryOfCode(analogModel(9189), 1), -1);
    EXPECT_EQ(values::entryOfCode(analogModel(370), 0), 1);
    EXPECT_EQ(values::entryOfCode(analogModel(570), 3), 1);
    EXPECT_EQ(values::entryOfCode(analogModel(570), 0), 0);  // no entry stands for it: the first
    EXPECT_EQ(values::entryOfCode(analogModel(6513), 7), 5);
    EXPECT_EQ(values::entryOfCode(analogModel(6513), 2), 0);
    EXPECT_EQ(values::entryOfCode(analogModel(110), 0), -1);
}

TEST(RangeLists, StoreTheCodeTheChosenEntryStandsFor)
{
    EXPECT_EQ(values::codeOfEntry(analogModel(470), 2), 2);
    EXPECT_EQ(values::codeOfEntry(analogModel(370), 0), 2);
    EXPECT_EQ(values::codeOfEntry(analogModel(370), 1), 0);
    EXPECT_EQ(values::codeOfEntry(analogModel(9137), 0), 1);
    EXPECT_EQ(values::codeOfEntry(analogModel(9137), 1), 3);
    EXPECT_EQ(values::codeOfEntry(analogModel(6512), 0), 1);
    EXPECT_EQ(values::codeOfEntry(analogModel(6513), 0), 3);
    EXPECT_EQ(values::codeOfEntry(analogModel(6513), 3), 5);
}

TEST(ChannelGroups, FollowTheChannelCountOfTheMode)
{
    using Entries = std::vector<std::string>;
    EXPECT_EQ(values::groupEntries(16), (Entries{"Channel 1 - 8", "Channel 9 - 16"}));
    EXPECT_EQ(values::groupEntries(8), (Entries{"Channel 1 - 8"}));
    EXPECT_EQ(values::groupEntries(6), (Entries{"Channel 1 - 6"}));
    EXPECT_EQ(values::groupEntries(2), (Entries{"Channel 1 - 2"}));
    EXPECT_EQ(values::groupEntries(0), Entries{});
    EXPECT_EQ(values::channelCount(analogModel(470), 1), 8);
    EXPECT_EQ(values::shownSlots(analogModel(470), 0), 8);
    EXPECT_EQ(values::shownSlots(analogModel(170), 1), 4);
    EXPECT_EQ(values::shownSlots(analogModel(110), 0), 0);
}

} // namespace
