// Reads chosen points of one module in engineering units. It learns the module's model and,
// for A/D points, its range codes and channel mode, as the pages do, and reads each kind of
// point in one exchange. All calls are made on the caller's thread; the link must not be
// used by another thread meanwhile.
//
//   values::ModuleReader reader(link, 3, {{values::PointKind::AnalogInput, 1}, {values::PointKind::DigitalInput, 2}});
//   for (const values::PointReading& r : reader.read())
//       if (r.status == values::LinkStatus::Ok)
//           std::cout << values::pointName(r.point) << " " << r.value->value << " " << r.value->unit << "\n";
#pragma once

#include <values/analog_exchanges.h>
#include <values/link_status.h>
#include <values/points.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CCorvexW32;

namespace values {

struct PointReading {
    Point point;
    // TimedOut: no answer. Exception: `exceptionCode` says why. Unsupported: the model has
    // no such point (`error` says so).
    LinkStatus status = LinkStatus::Ok;
    int exceptionCode = 0;
    uint16_t raw = 0;
    std::optional<Quantity> value;  // present when the status is Ok and the reading has a scale
    std::string error;              // why there is no value, for a person to read
};

class ModuleReader {
public:
    ModuleReader(CCorvexW32& link, int slaveId, std::vector<Point> points);

    // One reading of every chosen point, in the order they were given. After a failed
    // exchange the next read asks again; a module that comes back has its model and A/D
    // configuration read afresh.
    std::vector<PointReading> read();

    // The model learnt from the module; 0 before it first answered.
    uint16_t model() const { return m_model; }

private:
    bool learnModule(std::vector<PointReading>& readings);
    void readKind(PointKind kind, std::vector<PointReading>& readings);
    PointScale scaleOf(Point point) const;

    CCorvexW32& m_link;
    int m_slaveId;
    std::vector<Point> m_points;
    uint16_t m_model = 0;
    std::optional<AnalogOpening> m_analog;
    da_config_s m_daConfiguration{};
};

} // namespace values
