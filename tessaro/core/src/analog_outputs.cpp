/*
 * Converts between D/A list positions, volts and display text, and between 16-bit current codes,
 * milliamps and typed text. daValueText and positionOfVolts both take their scale from
 * daFullScale, whose 0 for an unknown range code they check before using it. typedVolts and
 * enteredCode read what a user types: both skip leading blanks, take one optional sign by hand and
 * ignore whatever follows the number. The functions keep no state, so they may be called in any
 * order.
 */
#include <tessaro/analog_outputs.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tessaro {
namespace {

constexpr size_t kTypedValueLength = 25;
constexpr uint16_t kCurrentTopCode = 65535;

std::string_view withoutLeadingBlanks(std::string_view text)
{
    // The cast matters: isspace is undefined for a negative char, which a non-ASCII byte can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

std::string formatted(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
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

std::string daValueText(int rangeCode, int position)
{
    const float scale = daFullScale(rangeCode);
    if (scale == 0.0f)
        return {};
    // The fraction works out to position / kDaTopCode, so position 0 shows "0.000" and kDaTopCode
    // shows the full scale.
    const auto fraction = static_cast<float>(1.0 - (kDaTopCode - position) / static_cast<double>(kDaTopCode));
    return formatted("%.3f", fraction * scale);
}

std::optional<double> typedVolts(std::string_view text)
{
    // The cut comes before the blanks are skipped, so leading blanks count towards the 25
    // characters.
    text = withoutLeadingBlanks(text.substr(0, kTypedValueLength));
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        // from_chars refuses a leading plus, so the sign is taken off here; a second sign then
        // fails the check below.
        text.remove_prefix(1);
    }
    // Decimal numbers only: "inf", "nan" and hexadecimal are text, not volts.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number,
                                              std::chars_format::general);
    // A lone "." passes the check above and is refused here.
    if (error == std::errc::invalid_argument)
        return std::nullopt;
    // from_chars leaves number unchanged in this case but still sets end past the number, so the
    // exponent can be looked up in the text: "1e-999" becomes 0 and "1e999" becomes HUGE_VAL.
    if (error == std::errc::result_out_of_range) {
        // Past what a double holds: a negative exponent means next to nothing, else a lot.
        const std::string_view read(text.data(), static_cast<size_t>(end - text.data()));
        number = read.find("e-") != std::string_view::npos || read.find("E-") != std::string_view::npos ? 0.0 : HUGE_VAL;
    }
    return negative ? -number : number;
}

int positionOfVolts(int rangeCode, double volts)
{
    const float scale = daFullScale(rangeCode);
    if (volts < 0 || scale == 0.0f)
        return 0;
    const double position = volts / scale * kDaTopCode;
    // The limit is applied while the value is still a double, because converting HUGE_VAL or
    // another too large value to int is undefined. The cast then drops the fraction, so volts
    // between two positions give the lower one.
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

std::string currentText(uint16_t code)
{
    // Code 0 gives 4 mA and 32768 gives 32768 * 16 / 65536 + 4 = 12 mA; 65535 falls just short of
    // 20 but prints as "20.000 mA".
    const auto milliamps = static_cast<float>(code * 16.0 / 65536.0 + 4.0);
    return formatted("%.3f mA", milliamps);
}

// Text without leading digits gives 0, not nothing; "12ab" gives 12.
std::optional<uint16_t> enteredCode(std::string_view text)
{
    text = withoutLeadingBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint32_t number = 0;
    for (char digit : text) {
        if (!std::isdigit(static_cast<unsigned char>(digit)))
            break;
        number = number * 10 + static_cast<uint32_t>(digit - '0');
        // Checking after every digit keeps number small enough that the next multiplication cannot
        // overflow, however long the text is.
        if (number > kCurrentTopCode)
            return std::nullopt;
    }
    // "-0" is accepted as 0; other negative numbers are refused.
    if (negative && number != 0)
        return std::nullopt;
    return static_cast<uint16_t>(number);
}

} // namespace tessaro
