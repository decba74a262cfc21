// The widget-free rules of the two output pages: volts and slider positions of the D/A
// Outputs tab, codes and currents of the 4-20 mA page.
#include <values/analog_outputs.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One row of the typing test. An empty position means the text is refused, and then the shown text
// is not compared, so such rows leave it blank.
struct TypedCase {
    int range;
    const char* typed;
    std::optional<int> position;  // empty: nothing happens
    const char* shown;            // the value field afterwards
};

// Stateless fixture. Each row becomes a test of its own, so one failing text does not hide the
// others.
class TypedVolts : public testing::TestWithParam<TypedCase> {};

// Follows the path of a typed text: to volts, to a slider position, and back to the text of that
// position. The field therefore shows what the output can really give, not what was typed.
TEST_P(TypedVolts, BecomeThePositionWhoseVoltsTheFieldThenShows)
{
    const TypedCase& c = GetParam();
    const std::optional<double> volts = values::typedVolts(c.typed);
    // Has to be fatal. If only one side were empty, going on would dereference an empty optional
    // below.
    ASSERT_EQ(volts.has_value(), c.position.has_value());
    if (!volts)
        return;
    const int position = values::positionOfVolts(c.range, *volts);
    EXPECT_EQ(position, *c.position);
    EXPECT_EQ(values::daValueText(c.range, position), c.shown);
}

// Positions run from 0 to 4095 over the full span, so 1.25 V of 5 V gives 1023.75, cut to 1023,
// which reads back as 1.249. Volts beyond the span stop at its ends: 7 gives 4095 and -1 gives 0.
// Codes 1 and 7 have no span, so a valid number there still yields position 0, with an empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedVolts,
    testing::Values(TypedCase{0, "2.5", 2047, "2.499"},  // 2047.5 truncated
                    TypedCase{0, "7", 4095, "5.000"}, TypedCase{2, "10", 4095, "10.000"},
                    TypedCase{2, "5", 2047, "4.999"}, TypedCase{0, "-1", 0, "0.000"},
                    TypedCase{0, "  +1.25volts", 1023, "1.249"}, TypedCase{0, ".5", 409, "0.499"},
                    TypedCase{0, "1e400", 4095, "5.000"}, TypedCase{0, "1e-400", 0, "0.000"},
                    TypedCase{0, "0x10", 0, "0.000"},  // decimal only: the x ends the number
                    TypedCase{1, "3", 0, ""}, TypedCase{7, "-3", 0, ""},
                    TypedCase{0, "", std::nullopt, ""}, TypedCase{0, "volts", std::nullopt, ""},
                    TypedCase{0, "-", std::nullopt, ""}, TypedCase{0, "nan", std::nullopt, ""},
                    TypedCase{0, "inf", std::nullopt, ""},
                    // A decimal comma is refused, not read as the whole volts before it.
                    TypedCase{0, "3,5", std::nullopt, ""},
                    // Only the first 25 characters are read.
                    TypedCase{0, "                         3", std::nullopt, ""}));

// Only codes 0 and 2 have a span here; the others give empty texts instead of an error, even a
// negative code.
TEST(DaOutputs, LabelsAndValueTextsFollowTheRangeCode)
{
    EXPECT_EQ(values::daRangeLabel(0), "5 Volts");
    EXPECT_EQ(values::daRangeLabel(2), "10 Volts");
    EXPECT_EQ(values::daRangeLabel(1), "");
    EXPECT_EQ(values::daRangeLabel(-1), "");
    EXPECT_EQ(values::daValueText(0, 0), "0.000");
    EXPECT_EQ(values::daValueText(0, 409), "0.499");
    EXPECT_EQ(values::daValueText(2, 4095), "10.000");
    EXPECT_EQ(values::daValueText(3, 4095), "");
}

// A model without current outputs answers 0.
TEST(CurrentOutputs, ChannelsByModel)
{
    EXPECT_EQ(values::currentOutputChannels(6520), 8);
    EXPECT_EQ(values::currentOutputChannels(9185), 8);
    EXPECT_EQ(values::currentOutputChannels(6525), 4);
    EXPECT_EQ(values::currentOutputChannels(9244), 4);
    EXPECT_EQ(values::currentOutputChannels(470), 0);
}

// The step is 16 mA / 65536, so code 1000 is 4 + 0.244 mA. The top code stays just under 20 mA and
// reaches it only by rounding.
TEST(CurrentOutputs, CurrentsSpanFourToTwentyMilliamps)
{
    EXPECT_EQ(values::currentText(0), "4.000 mA");
    EXPECT_EQ(values::currentText(32768), "12.000 mA");
    EXPECT_EQ(values::currentText(65535), "20.000 mA");  // 19.99976
    EXPECT_EQ(values::currentText(1000), "4.244 mA");
}

// An entry as typed and the code it must give.
struct EntryCase {
    const char* entry;
    std::optional<uint16_t> code;  // empty: the channel keeps its code
};

class Entries : public testing::TestWithParam<EntryCase> {};

TEST_P(Entries, ReadAsAtoiDoesButRefuseOtherNotations)
{
    EXPECT_EQ(values::enteredCode(GetParam().entry), GetParam().code) << GetParam().entry;
}

// The empty braces make an empty optional, not code 0. Text without a leading number does give 0,
// while a number above 65535 is refused rather than wrapped, even one too long for 64 bits.
INSTANTIATE_TEST_SUITE_P(Cases, Entries,
                         testing::Values(EntryCase{"32768", 32768}, EntryCase{"65535", 65535}, EntryCase{"65536", {}},
                                         EntryCase{"70000", {}}, EntryCase{"-1", {}}, EntryCase{"-0", 0},
                                         EntryCase{"abc", 0}, EntryCase{"", 0}, EntryCase{"  +12mA", 12},
                                         EntryCase{"99999999999999999999", {}}, EntryCase{"007", 7},
                                         // Grouped thousands or a fraction: not the code meant.
                                         EntryCase{"32.768", {}}, EntryCase{"3,5", {}}));

} // namespace
