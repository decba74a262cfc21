// Decimal numbers written and read with a point whatever the locale: this test program also
// runs under a German locale, where the C library's own formatting would write a comma.
#include <values/decimal_text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

struct FormatCase {
    double value;
    int decimals;
    const char* plain;   // "%.Nf"
    const char* signed_;  // "%+.Nf"
};

class DecimalFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(DecimalFormats, WriteAPointAndRoundAsPrintfDoes)
{
    const FormatCase& c = GetParam();
    EXPECT_EQ(values::fixedText(c.value, c.decimals), c.plain);
    EXPECT_EQ(values::signedFixedText(c.value, c.decimals), c.signed_);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecimalFormats,
                         testing::Values(FormatCase{2.4994, 3, "2.499", "+2.499"},
                                         FormatCase{12.0, 3, "12.000", "+12.000"},
                                         FormatCase{0.0, 3, "0.000", "+0.000"},
                                         FormatCase{-0.0001, 3, "-0.000", "-0.000"},
                                         FormatCase{-153.1, 2, "-153.10", "-153.10"},
                                         FormatCase{0.0625, 3, "0.062", "+0.062"},  // ties to even, as printf
                                         FormatCase{0.9995, 4, "0.9995", "+0.9995"}));

struct ReadCase {
    const char* text;
    std::optional<double> number;  // empty: not a number with a point
};

class DecimalReadings : public testing::TestWithParam<ReadCase> {};

TEST_P(DecimalReadings, TakeOnlyAPoint)
{
    EXPECT_EQ(values::leadingDecimal(GetParam().text), GetParam().number) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecimalReadings,
    testing::Values(ReadCase{"2.5", 2.5}, ReadCase{"  +1.25volts", 1.25}, ReadCase{"-3", -3.0}, ReadCase{".5", 0.5},
                    ReadCase{"5.", 5.0}, ReadCase{"2.5 V", 2.5}, ReadCase{"1e-400", 0.0}, ReadCase{"1e400", HUGE_VAL},
                    ReadCase{"0x10", 0.0},  // decimal only: the x ends the number
                    // Another locale's separators: read up to them, the number would be another.
                    ReadCase{"3,5", std::nullopt}, ReadCase{"-2,5", std::nullopt}, ReadCase{"1.000,5", std::nullopt},
                    ReadCase{"1.2.3", std::nullopt},
                    ReadCase{"", std::nullopt}, ReadCase{"-", std::nullopt}, ReadCase{".", std::nullopt},
                    ReadCase{"volts", std::nullopt}, ReadCase{"nan", std::nullopt}, ReadCase{"inf", std::nullopt},
                    ReadCase{",5", std::nullopt}));

} // namespace
