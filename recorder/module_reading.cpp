#include "module_reading.h"

#include <values/link_status.h>
#include <values/module_reader.h>
#include <values/points.h>

#include <map>

namespace recorder {
namespace {

class ValuesModuleSource : public ModuleSource {
public:
    ValuesModuleSource(CCorvexW32& link, int slaveId, std::vector<values::Point> points)
        : m_reader(link, slaveId, std::move(points))
    {
    }

    // The model stays known while the module is silent, so that its gap lines name it.
    int model() const override { return m_model; }

    std::vector<PointReading> read() override
    {
        std::vector<PointReading> readings;
        const std::vector<values::PointReading> read = m_reader.read();
        if (m_reader.model() != 0)
            m_model = m_reader.model();
        for (const values::PointReading& reading : read) {
            PointReading& point = readings.emplace_back();
            point.point = values::pointName(reading.point);
            if (reading.status == values::LinkStatus::Ok && reading.value) {
                point.raw = reading.raw;
                point.value = reading.value->value;
                point.unit = reading.value->unit;
                m_units[point.point] = point.unit;
            } else {
                // A gap keeps the point's unit, so that its series reads on in the same unit.
                point.unit = m_units[point.point];
                point.failure = !reading.error.empty() ? reading.error
                                                       : values::failureText(reading.status, reading.exceptionCode);
            }
        }
        return readings;
    }

    // Why the module cannot be recorded now, if it cannot.
    std::optional<std::string> firstReadingFailed()
    {
        for (const PointReading& reading : read())
            if (reading.failure)
                return "it cannot be read: " + *reading.failure;
        return std::nullopt;
    }

private:
    values::ModuleReader m_reader;
    int m_model = 0;
    std::map<std::string, std::string> m_units;
};

// Why a failed exchange gave nothing, as the message at the start says it.
std::string failureOf(int result, CCorvexW32& link)
{
    const values::LinkStatus status = values::linkStatusOf(result);
    return status == values::LinkStatus::TimedOut
               ? "it does not answer"
               : "it cannot be read: " + values::failureText(status, link.lastExceptionCode());
}

} // namespace

std::variant<std::unique_ptr<ModuleSource>, std::string> openModuleSource(CCorvexW32& link, int slaveId,
                                                                          const std::vector<std::string>& points)
{
    module_info_s info{};
    if (const int asked = link.Ioctl(static_cast<uint8_t>(slaveId), IOCTL_GET_MODULE_INFO, &info); asked < 0)
        return failureOf(asked, link);
    std::vector<values::Point> chosen;
    for (const std::string& name : points) {
        auto parsed = values::parsePoint(name);
        if (auto* error = std::get_if<std::string>(&parsed))
            return *error;
        const values::Point point = std::get<values::Point>(parsed);
        const int count = values::pointCount(info.model_code, point.kind);
        // A programmable-I/O module's digital points follow its port directions, which only
        // a reading tells; every other point the model has is counted.
        const bool followsPorts = count == 0 && (point.kind == values::PointKind::DigitalInput ||
                                                 point.kind == values::PointKind::DigitalOutput);
        if (point.channel > count && !followsPorts)
            return "model " + std::to_string(info.model_code) + " has no point " + name;
        chosen.push_back(point);
    }
    auto source = std::make_unique<ValuesModuleSource>(link, slaveId, std::move(chosen));
    if (std::optional<std::string> failed = source->firstReadingFailed())
        return *failed;
    return std::unique_ptr<ModuleSource>(std::move(source));
}

} // namespace recorder
