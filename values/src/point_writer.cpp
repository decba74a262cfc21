/*
 * Sets one output of a module to a value given in volts, milliamps or as 0 or 1.
 * PointWriter::write refuses inputs, learns the model, checks the channel, fetches the D/A range
 * if needed, has outputCode turn the value into a code and then sends it. Checks that need no
 * request come first, and nothing is written until the value has been accepted. The model is kept
 * between writes. An empty optional means success, and a string is the error to show.
 */
#include <values/point_writer.h>

#include <values/analog_outputs.h>
#include <values/decimal_text.h>
#include <values/link_status.h>
#include <values/output_exchanges.h>

#include <corvex/CorvexW32.h>

#include <cmath>

namespace values {
namespace {

constexpr double kLowestMilliamps = 4.0;
constexpr double kHighestMilliamps = 20.0;
constexpr double kCodesPerMilliamp = 65536.0 / 16.0;
constexpr uint16_t kTopCurrentCode = 65535;

std::string numberText(double value)
{
    std::string text = fixedText(value, 3);
    // Stops at the point, so zeros before it are kept: 2.500 becomes 2.5, and 10.000 becomes 10
    // once the point is removed below.
    while (text.ends_with('0'))
        text.pop_back();
    if (text.ends_with('.'))
        text.pop_back();
    return text;
}

std::string outside(Point point, double value, double low, double high, std::string_view unit)
{
    return pointName(point) + ": " + numberText(value) + " " + std::string(unit) + " is outside " + numberText(low)
        + " to " + numberText(high) + " " + std::string(unit);
}

} // namespace

// Returns either the code or an error text. daRange is used for analog outputs and ignored for the
// other kinds.
std::variant<uint16_t, std::string> outputCode(Point point, double value, int daRange)
{
    // Must come first: comparisons with NaN are false, so it would pass the range checks below and
    // reach a cast to an integer.
    if (!std::isfinite(value))
        return pointName(point) + ": not a number";
    switch (point.kind) {
    case PointKind::DigitalOutput:
        if (value != 0.0 && value != 1.0)
            return pointName(point) + ": " + numberText(value) + " is neither 0 (off) nor 1 (on)";
        return static_cast<uint16_t>(value);
    case PointKind::AnalogOutput: {
        const float scale = daFullScale(daRange);
        if (scale == 0.0f)
            return pointName(point) + ": the output's range code " + std::to_string(daRange) + " has no scale";
        // A value out of range is refused here, although positionOfVolts would quietly clamp it.
        if (value < 0.0 || value > scale)
            return outside(point, value, 0.0, scale, "V");
        return static_cast<uint16_t>(positionOfVolts(daRange, value));
    }
    case PointKind::CurrentOutput: {
        if (value < kLowestMilliamps || value > kHighestMilliamps)
            return outside(point, value, kLowestMilliamps, kHighestMilliamps, "mA");
        // The top code is 20 mA less one code's step, which the page shows as 20.000 mA.
        const double code = std::round((value - kLowestMilliamps) * kCodesPerMilliamp);
        return static_cast<uint16_t>(std::min(code, static_cast<double>(kTopCurrentCode)));
    }
    case PointKind::AnalogInput:
    case PointKind::DigitalInput: break;
    }
    return pointName(point) + " is an input and cannot be set";
}

PointWriter::PointWriter(CCorvexW32& link, int slaveId) : m_link(link), m_slaveId(slaveId) {}

std::optional<std::string> PointWriter::learnModel()
{
    // A known model costs no request. Zero means unknown, as it is before the first success.
    if (m_model != 0)
        return std::nullopt;
    module_info_s info{};
    const LinkStatus status = linkStatusOf(m_link.Ioctl(static_cast<uint8_t>(m_slaveId), IOCTL_GET_MODULE_INFO, &info));
    if (status != LinkStatus::Ok)
        return failureText(status, m_link.lastExceptionCode());
    m_model = info.model_code;
    return std::nullopt;
}

std::optional<std::string> PointWriter::write(Point point, double value)
{
    if (!isOutput(point.kind))
        return pointName(point) + " is an input and cannot be set";
    if (std::optional<std::string> error = learnModel())
        return pointName(point) + ": " + *error;
    // Just outputs get this far, so the A/D channel mode, which pointCount takes by default here,
    // plays no part.
    if (point.channel > pointCount(m_model, point.kind))
        return "model " + std::to_string(m_model) + " has no point " + pointName(point);
    int daRange = 0;
    if (point.kind == PointKind::AnalogOutput) {
        // Read before each analog write because the code depends on it: 5 V is the top code on the
        // 5 V range but half of full scale on the 10 V range.
        const DaConfiguration da = readDaConfiguration(m_link, m_slaveId);
        if (da.status != LinkStatus::Ok)
            return pointName(point) + ": " + failureText(da.status, m_link.lastExceptionCode());
        daRange = point.channel == 1 ? da.record.range_ch1 : da.record.range_ch2;
    }
    const std::variant<uint16_t, std::string> code = outputCode(point, value, daRange);
    if (const auto* error = std::get_if<std::string>(&code))
        return *error;
    const uint16_t output = std::get<uint16_t>(code);
    LinkStatus status = LinkStatus::Ok;
    if (point.kind == PointKind::DigitalOutput) {
        const auto state = static_cast<unsigned char>(output);
        status = linkStatusOf(m_link.Write(static_cast<uint8_t>(m_slaveId), COILS, static_cast<uint16_t>(point.channel),
                                           1, &state));
    } else {
        // Voltage and current outputs both end up here, as one holding register numbered by the
        // channel.
        status = writeDaCode(m_link, m_slaveId, point.channel, output);
    }
    if (status == LinkStatus::Ok)
        return std::nullopt;
    // The next write then asks for the model again. Other failures show that the module still
    // answers, so its model is kept.
    if (status == LinkStatus::TimedOut || status == LinkStatus::LinkDown)
        m_model = 0;
    return pointName(point) + ": " + failureText(status, m_link.lastExceptionCode());
}

} // namespace values
