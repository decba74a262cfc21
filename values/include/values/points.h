// The points of a model that a program can read or set, their names and their units:
// A/D channels "ad1".., digital inputs "di1".., digital outputs and relays "do1"..,
// D/A outputs "da1".. and 4-20 mA outputs "ma1".., each numbered from 1.
//
//   std::vector<values::Point> all = values::pointsOf(470);
//   auto parsed = values::parsePoint("ad3");   // Point{AnalogInput, 3}, or an error text
//   values::pointName({values::PointKind::DigitalOutput, 2});   // "do2"
#pragma once

#include <values/analog_inputs.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace values {

enum class PointKind {
    AnalogInput,    // "ad"
    DigitalInput,   // "di"
    DigitalOutput,  // "do": outputs and relays
    AnalogOutput,   // "da": D/A volts
    CurrentOutput,  // "ma": 4-20 mA
};

struct Point {
    PointKind kind = PointKind::AnalogInput;
    int channel = 1;  // 1-based within its kind
    auto operator<=>(const Point&) const = default;
};

std::string pointName(Point point);

// A name such as "ad1" or "DO12" (any case); an error text for anything else.
std::variant<Point, std::string> parsePoint(std::string_view name);

// How many points of `kind` the model has. A/D channels are those of channel mode
// `adChannelMode` (differential and current-loop modes halve them). Programmable-I/O models,
// whose banks follow their port directions, have no fixed digital points here.
int pointCount(uint16_t model, PointKind kind, int adChannelMode = kSingleEnded);

// Every point of the model, kind by kind.
std::vector<Point> pointsOf(uint16_t model, int adChannelMode = kSingleEnded);

// Whether a program may set the point.
bool isOutput(PointKind kind);

// What a reading of a point is scaled with: the A/D channel's context and range code, the
// D/A channel's range code.
struct PointScale {
    ValueContext analog{};
    uint8_t adRange = 0;
    int daRange = 0;
};

// The reading `raw` of `point` in its units, exactly as the pages show it: A/D in its
// range's unit, digital points 0 or 1 with no unit, D/A in "V", 4-20 mA in "mA". Empty for
// a D/A output whose range has no scale.
std::optional<Quantity> pointValue(Point point, const PointScale& scale, uint16_t raw);

} // namespace values
