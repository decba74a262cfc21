// The widget-free rules of the two output pages: the D/A Outputs tab's volts and slider
// positions (two 12-bit channels of 0 to 5 or 0 to 10 V), and the 4-20 mA page's codes and
// currents (16-bit codes of up to eight isolated outputs).
//
//   values::daValueText(0, 2047);             // "2.499"
//   values::typedVolts(" 2.5")                // 2.5; empty for text without a number
//   values::positionOfVolts(0, 2.5);          // 2047
//   values::currentText(32768);               // "12.000 mA"
//   values::enteredCode("70000");             // empty: the channel keeps its code
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace values {

// Codes of a D/A output: the slider's positions.
inline constexpr int kDaTopCode = 4095;
inline constexpr int kDaTickInterval = 409;
inline constexpr int kDaChannels = 2;

// Range codes of da_config_s; any other has no scale.
inline constexpr int kDaRange5Volts = 0;
inline constexpr int kDaRange10Volts = 2;

// Volts at the top code: 5 or 10, 0 for a range without a scale.
float daFullScale(int rangeCode);

// The channel's full-scale label: "5 Volts", "10 Volts" or empty.
std::string daRangeLabel(int rangeCode);

// The volts of `position`; empty for a range without a scale.
std::optional<double> daVolts(int rangeCode, int position);
// The same as the value field shows them ("%.3f"); empty without a scale.
std::string daValueText(int rangeCode, int position);

// The number at the start of a typed value (blanks and a sign allowed; read from its first
// 25 characters, as the field holds no more); empty when it holds none, and when it is written
// with a decimal comma (leadingDecimal).
std::optional<double> typedVolts(std::string_view text);

// The slider position for typed volts: truncated toward zero, kept within 0 to 4095; 0
// for a negative number and for a range without a scale.
int positionOfVolts(int rangeCode, double volts);

// Slots of the 4-20 mA page, and the channels of each model that shows it.
inline constexpr int kCurrentSlots = 8;
int currentOutputChannels(uint16_t model);

// The current of an output code: 4 mA at 0 and 16 mA over 65536 codes.
double currentMilliamps(uint16_t code);
// The same as "%.3f mA".
std::string currentText(uint16_t code);

// The code an entry asks for, read as a decimal integer the way atoi reads it (leading
// blanks and a sign, digits up to the first other character, none gives 0); empty when
// the number is negative or above 65535, or goes on with a comma or point ("32.768", "3,5"),
// so the channel keeps its code.
std::optional<uint16_t> enteredCode(std::string_view text);

} // namespace values
