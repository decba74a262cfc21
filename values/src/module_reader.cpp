/*
 * Reads a chosen set of points from one module and returns a reading for each, in the order they
 * were given. It first makes sure that it knows the model and the scaling setup, then sends at
 * most one read request per kind of point. The model and the A/D setup are kept between calls,
 * while the D/A ranges are fetched anew for each read that wants them. A failure while learning
 * the module fails the whole set; a later failure is recorded on the readings of the kind being
 * read.
 */
#include <values/module_reader.h>

#include <values/output_exchanges.h>

#include <corvex/CorvexW32.h>

#include <algorithm>
#include <array>

namespace values {
namespace {

// The item type each kind of point is read with, and its first item number.
velkor_type_t itemTypeOf(PointKind kind)
{
    switch (kind) {
    case PointKind::AnalogInput: return INPUT_REGISTERS;
    case PointKind::DigitalInput: return DISCRETE_INPUTS;
    case PointKind::DigitalOutput: return COILS;
    case PointKind::AnalogOutput:
    case PointKind::CurrentOutput: return HOLDING_REGISTERS;
    }
    return INPUT_REGISTERS;
}

// Decides how a reply is unpacked: eight points to a byte for these kinds, two bytes to a point
// for the others.
bool isBits(PointKind kind) { return kind == PointKind::DigitalInput || kind == PointKind::DigitalOutput; }

void fail(PointReading& reading, LinkStatus status, int exceptionCode)
{
    reading.status = status;
    // A code left over from an earlier exception must not appear beside a different status. This
    // is set before the text below, which is built from it.
    reading.exceptionCode = status == LinkStatus::Exception ? exceptionCode : 0;
    reading.raw = 0;
    reading.value.reset();
    reading.error = failureText(status, reading.exceptionCode);
}

} // namespace

ModuleReader::ModuleReader(CCorvexW32& link, int slaveId, std::vector<Point> points)
    : m_link(link), m_slaveId(slaveId), m_points(std::move(points))
{
}

std::vector<PointReading> ModuleReader::read()
{
    std::vector<PointReading> readings;
    for (const Point& point : m_points)
        readings.push_back(PointReading{.point = point, .value = std::nullopt, .error = {}});
    // On failure learnModule has already written the error into every reading, so they can be
    // returned as they are.
    if (!learnModule(readings))
        return readings;
    for (const PointKind kind : {PointKind::AnalogInput, PointKind::DigitalInput, PointKind::DigitalOutput,
                                 PointKind::AnalogOutput, PointKind::CurrentOutput})
        readKind(kind, readings);
    return readings;
}

bool ModuleReader::learnModule(std::vector<PointReading>& readings)
{
    const auto slave = static_cast<uint8_t>(m_slaveId);
    LinkStatus status = LinkStatus::Ok;
    // Zero stands for a model not yet known, so the module is asked again just after a start or a
    // failure that cleared it.
    if (m_model == 0) {
        module_info_s info{};
        status = linkStatusOf(m_link.Ioctl(slave, IOCTL_GET_MODULE_INFO, &info));
        if (status == LinkStatus::Ok)
            m_model = info.model_code;
    }
    const bool wantsAnalog = std::ranges::any_of(m_points, [](Point p) { return p.kind == PointKind::AnalogInput; });
    // Fetched when an analog input is among the points, and then kept. It has to follow the model
    // query, because the setup request needs m_model.
    if (status == LinkStatus::Ok && wantsAnalog && !m_analog) {
        AnalogOpening opening = readAnalogSetup(m_link, {m_model, m_slaveId});
        status = opening.status;
        if (status == LinkStatus::Ok)
            m_analog = opening;
    }
    const bool wantsDa = std::ranges::any_of(m_points, [](Point p) { return p.kind == PointKind::AnalogOutput; });
    // Not kept between reads, so a range changed on the module takes effect at the next read.
    if (status == LinkStatus::Ok && wantsDa) {
        const DaConfiguration da = readDaConfiguration(m_link, m_slaveId);
        status = da.status;
        m_daConfiguration = da.record;
    }
    if (status == LinkStatus::Ok)
        return true;
    // Fetched once, before the loop, while the failed request is still the link's latest.
    const int exceptionCode = m_link.lastExceptionCode();
    for (PointReading& reading : readings)
        fail(reading, status, exceptionCode);
    // A module that comes back may have been changed or replaced meanwhile.
    m_model = 0;
    m_analog.reset();
    return false;
}

PointScale ModuleReader::scaleOf(Point point) const
{
    PointScale scale;
    // Without an A/D setup the analog part keeps its defaults. learnModule makes sure of the setup
    // before an analog input is scaled.
    if (point.kind == PointKind::AnalogInput && m_analog) {
        const AnalogModel& model = analogModel(m_model);
        scale.analog = {.model = m_model,
                        .gainTicked = gainTicked(m_model, *m_analog),
                        .currentLoop = m_analog->configuration.channel_mode == kCurrentLoop,
                        .resolution = model.resolution,
                        .shunt = model.shunt};
        // Channels count from 1 and the array from 0. The index is not checked here, so the caller
        // must have refused channels the model does not have.
        scale.adRange = m_analog->configuration.range[static_cast<size_t>(point.channel - 1)];
    }
    if (point.kind == PointKind::AnalogOutput)
        scale.daRange = point.channel == 1 ? m_daConfiguration.range_ch1 : m_daConfiguration.range_ch2;
    return scale;
}

void ModuleReader::readKind(PointKind kind, std::vector<PointReading>& readings)
{
    // The mode matters for the number of analog inputs. For the other kinds pointCount ignores it,
    // so the default does no harm when no setup was read.
    const int mode = m_analog ? m_analog->configuration.channel_mode : kSingleEnded;
    const int available = pointCount(m_model, kind, mode);
    int first = 0;
    int last = 0;
    for (PointReading& reading : readings) {
        if (reading.point.kind != kind)
            continue;
        // A missing channel is marked and left out of the span, so one bad point does not spoil
        // the request for the rest.
        if (reading.point.channel > available) {
            reading.status = LinkStatus::Unsupported;
            reading.error = "model " + std::to_string(m_model) + " has no point " + pointName(reading.point);
            continue;
        }
        first = first == 0 ? reading.point.channel : std::min(first, reading.point.channel);
        last = std::max(last, reading.point.channel);
    }
    // Channels start at 1, so 0 still means that no point of this kind is left to read.
    if (first == 0)
        return;
    // The A/D channels and holding registers are numbered from 1; a bank's bits too.
    const int count = last - first + 1;
    // Room for 256 registers of two bytes. Bits need far less, at eight to a byte.
    std::array<uint8_t, 2 * 256> bytes{};
    const LinkStatus status = linkStatusOf(m_link.Read(static_cast<uint8_t>(m_slaveId), itemTypeOf(kind),
                                                       static_cast<uint16_t>(first), static_cast<uint16_t>(count),
                                                       bytes.data()));
    const int exceptionCode = status == LinkStatus::Exception ? m_link.lastExceptionCode() : 0;
    if (status == LinkStatus::TimedOut || status == LinkStatus::LinkDown) {
        // A module that comes back may have been changed or replaced meanwhile.
        m_model = 0;
        m_analog.reset();
    }
    for (PointReading& reading : readings) {
        // Skips other kinds as well as the points marked as unsupported above, whose message must
        // survive.
        if (reading.point.kind != kind || reading.status != LinkStatus::Ok)
            continue;
        if (status != LinkStatus::Ok) {
            fail(reading, status, exceptionCode);
            continue;
        }
        const auto index = static_cast<size_t>(reading.point.channel - first);
        // Bits are packed from the lowest upwards: with first at 3, channel 12 has index 9 and is
        // bit 1 of byte 1. Registers arrive with the high byte first, so 0x12 and 0x34 give
        // 0x1234.
        reading.raw = isBits(kind) ? static_cast<uint16_t>(bytes[index / 8] >> (index % 8) & 1)
                                   : static_cast<uint16_t>(bytes[2 * index] << 8 | bytes[2 * index + 1]);
        reading.value = pointValue(reading.point, scaleOf(reading.point), reading.raw);
        // The read itself succeeded, so the status stays Ok and raw is kept; just the value is
        // missing.
        if (!reading.value)
            reading.error = pointName(reading.point) + " has a range without a scale";
    }
}

} // namespace values
