/*
 * Formats doubles in fixed notation and reads a decimal number from the start of a text. Both
 * directions use the charconv functions, so the decimal point is a full stop whatever the locale.
 * Failed formatting gives an empty string, and unreadable text gives no value.
 */
#include <values/decimal_text.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace values {

std::string fixedText(double value, int decimals)
{
    // Enough for any double in fixed notation: 309 digits before the point.
    std::array<char, 400> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(digits.data(), end) : std::string();
}

std::string signedFixedText(double value, int decimals)
{
    std::string text = fixedText(value, decimals);
    // Zero becomes +0, but a negative zero keeps the minus sign that fixedText gave it.
    if (!text.empty() && text.front() != '-')
        text.insert(text.begin(), '+');
    return text;
}

std::optional<double> leadingDecimal(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars would also accept inf, nan and a second minus sign, so the first character after
    // the sign must be a digit or a point.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
        return std::nullopt;
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number,
                                              std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return std::nullopt;
    const std::string_view read(text.data(), static_cast<size_t>(end - text.data()));
    if (goesOnInAnotherNotation(text.substr(read.size())))
        return std::nullopt;
    // from_chars leaves number unchanged when out of range. The leading sign is already gone, so a
    // minus found here belongs to the exponent: 1e-999 becomes 0 and 1e999 becomes HUGE_VAL.
    if (error == std::errc::result_out_of_range)
        number = read.find_first_of("eE") != std::string_view::npos && read.find('-') != std::string_view::npos ? 0.0
                                                                                                              : HUGE_VAL;
    return negative ? -number : number;
}

bool goesOnInAnotherNotation(std::string_view rest)
{
    return !rest.empty() && (rest.front() == ',' || rest.front() == '.');
}

} // namespace values
