// Sets an output point from a value in its units, by the rules of the output pages: a
// digital output or relay 0 (off) or 1 (on), a D/A output in volts within its range, a
// 4-20 mA output in milliamps. A value outside the point's range is refused, never clamped.
// Calls are made on the caller's thread; the link must not be used by another thread meanwhile.
//
//   values::PointWriter writer(link, 5);
//   std::optional<std::string> error = writer.write({values::PointKind::AnalogOutput, 1}, 2.5);
//   if (error) std::cerr << *error << "\n";   // e.g. "da1: 12 V is outside 0 to 10 V"
#pragma once

#include <values/points.h>

#include <cstdint>
#include <optional>
#include <string>

class CCorvexW32;

namespace values {

class PointWriter {
public:
    PointWriter(CCorvexW32& link, int slaveId);

    // Nothing when the module took the value; otherwise why not.
    std::optional<std::string> write(Point point, double value);

    // The model learnt from the module; 0 before it first answered.
    uint16_t model() const { return m_model; }

private:
    std::optional<std::string> learnModel();

    CCorvexW32& m_link;
    int m_slaveId;
    uint16_t m_model = 0;
};

// The output code for `value` of a D/A output whose range code is `daRange`, or of a 4-20 mA
// output; an error text for a value outside the range or a point that is no output.
std::variant<uint16_t, std::string> outputCode(Point point, double value, int daRange = 0);

} // namespace values
