// Decimal numbers as the suite shows and reads them: with a point, in every locale. Qt sets
// the C library's locale from the environment at start, so printf and strtod would write and
// read a comma under a German locale; these never look at the locale.
//
//   values::fixedText(2.4994, 3);           // "2.499"  ("%.3f")
//   values::signedFixedText(0.75, 3);       // "+0.750" ("%+.3f")
//   values::leadingDecimal(" 2.5 V");       // 2.5
//   values::leadingDecimal("3,5");          // empty: not a number with a point
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace values {

// `value` with `decimals` digits after the point, rounded as printf's "%.Nf" rounds.
std::string fixedText(double value, int decimals);
// The same with a sign in front of every value, "+" for zero too ("%+.Nf").
std::string signedFixedText(double value, int decimals);

// The decimal number that `text` starts with, after blanks: a sign, digits with a point and
// an exponent, as strtod reads one in the "C" locale; whatever follows it is not read.
// Empty when the text starts with no such number ("inf", "nan" and hexadecimal are text), and
// when the number goes on in another notation (below): read up to there it would be another
// number than the one meant.
// A number beyond what a double holds reads as infinity, one too small as zero.
std::optional<double> leadingDecimal(std::string_view text);

// True when `rest`, the text after the digits of a number, goes on with a comma or a point:
// the number was written with another locale's separators ("3,5", "1.000,5", "32.768").
bool goesOnInAnotherNotation(std::string_view rest);

} // namespace values
