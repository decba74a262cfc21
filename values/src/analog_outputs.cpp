/*
 * Converts between output codes and the volts or milliamps they stand for, and reads values typed
 * as text. The voltage functions share daFullScale, where 0 means that the range code has no
 * scale: daVolts then gives no value and positionOfVolts gives 0. The current functions need no
 * range, because their span is fixed at 16 mA above 4 mA.
 */
#include <values/analog_outputs.h>

#include <values/decimal_text.h>

#include <algorithm>
#include <cctype>

namespace values {
namespace {

constexpr size_t kTypedValueLength = 25;
constexpr uint16_t kCurrentTopCode = 65535;

std::string_view withoutLeadingBlanks(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

} // namespace

float daFullScale(int rangeCode)
{
    switch (rangeCode) {
    case kDaRange5Volts: return 5.0f;
    case kDaRange10Volts: return 10.0f;
    default: return 0.0f;
    }
}

std::string daRangeLabel(int rangeCode)
{
    switch (rangeCode) {
    case kDaRange5Volts: return "5 Volts";
    case kDaRange10Volts: return "10 Volts";
    default: return {};
    }
}

std::optional<double> daVolts(int rangeCode, int position)
{
    const float scale = daFullScale(rangeCode);
    if (scale == 0.0f)
        return std::nullopt;
    // Works out to position / kDaTopCode: position 0 gives 0 V and the top code gives full scale.
    // The position itself is not range-checked.
    const auto fraction = static_cast<float>(1.0 - (kDaTopCode - position) / static_cast<double>(kDaTopCode));
    return fraction * scale;
}

std::string daValueText(int rangeCode, int position)
{
    const std::optional<double> volts = daVolts(rangeCode, position);
    return volts ? fixedText(*volts, 3) : std::string();
}

std::optional<double> typedVolts(std::string_view text)
{
    // The cut comes before parsing, so leading blanks use up part of the 25 characters.
    return leadingDecimal(text.substr(0, kTypedValueLength));
}

int positionOfVolts(int rangeCode, double volts)
{
    const float scale = daFullScale(rangeCode);
    if (volts < 0 || scale == 0.0f)
        return 0;
    const double position = volts / scale * kDaTopCode;
    // The cast drops the fraction instead of rounding, and a voltage above the scale ends at the
    // top code.
    return static_cast<int>(std::min(position, static_cast<double>(kDaTopCode)));
}

int currentOutputChannels(uint16_t model)
{
    switch (model) {
    case 6520:
    case 9185: return 8;
    case 6525:
    case 9244: return 4;
    default: return 0;
    }
}

double currentMilliamps(uint16_t code)
{
    // Code 32768 gives 12 mA. Code 65535 gives about 19.9998 mA, which three decimals show as
    // 20.000.
    return static_cast<float>(code * 16.0 / 65536.0 + 4.0);
}

std::string currentText(uint16_t code)
{
    return fixedText(currentMilliamps(code), 3) + " mA";
}

std::optional<uint16_t> enteredCode(std::string_view text)
{
    text = withoutLeadingBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint32_t number = 0;
    size_t digits = 0;
    for (; digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits])); ++digits) {
        number = number * 10 + static_cast<uint32_t>(text[digits] - '0');
        // Checking after each digit keeps number at or below 65535 before the next multiplication,
        // so long input cannot wrap it.
        if (number > kCurrentTopCode)
            return std::nullopt;
    }
    // Refuses 12.5 and 12,5, while 12abc reads as 12. Text without leading digits gives 0.
    if (digits > 0 && goesOnInAnotherNotation(text.substr(digits)))
        return std::nullopt;
    if (negative && number != 0)
        return std::nullopt;
    return static_cast<uint16_t>(number);
}

} // namespace values
