/*
 * Reaches one module over a TCP link and turns the library's answers into the gateway's own
 * readings and outcomes. The model query, the read and the write each start with open(), which
 * connects only when the link is not already up. A link that a model query or a read finds down is
 * closed and marked so, and the next call connects again. The reader and the writer share that one
 * link and no lock is taken, so calls must come from one thread at a time.
 */
#include <gateway/mqtt/corvex_module_access.h>

#include <corvex/CorvexW32.h>
#include <values/link_status.h>
#include <values/module_reader.h>
#include <values/point_writer.h>
#include <values/points.h>

#include <cmath>

namespace gateway::mqtt {
namespace {

// Names must have been checked before they come here: std::get throws when parsePoint() yields
// anything but a Point.
values::Point pointOf(const PointConfig& point) { return std::get<values::Point>(values::parsePoint(point.name)); }

// The split is whether the module replied: a refusal becomes Exception, while a time-out, a bad
// reply or a dead link becomes NoAnswer. ModulePoll counts a module as silent when all its
// readings are NoAnswer, so moving a status across this line changes when that happens.
Quality qualityOf(values::LinkStatus status)
{
    switch (status) {
    case values::LinkStatus::Ok: return Quality::Good;
    case values::LinkStatus::Exception:
    case values::LinkStatus::Unsupported: return Quality::Exception;
    case values::LinkStatus::TimedOut:
    case values::LinkStatus::BadReply:
    case values::LinkStatus::LinkDown: return Quality::NoAnswer;
    }
    return Quality::NoAnswer;
}

// The value as the pages show it, to the decimals of its range: 2.4994 V is "2.499 V" there
// and 2.499 here, so a reading that only flickers in digits nobody sees is no change.
double shownValue(const values::Quantity& quantity)
{
    // With one decimal, 20.06 becomes 200.6, rounds to 201 and comes back as 20.1.
    double scale = std::pow(10.0, quantity.decimals);
    return std::round(quantity.value * scale) / scale;
}

class CorvexModuleAccess : public ModuleAccess {
public:
    CorvexModuleAccess(const ModuleConfig& module, const TcpSource& endpoint)
        : m_connection("varnholt_tcp://" + endpoint.address + ":" + std::to_string(endpoint.port)),
          m_slave(module.slaveId), m_reader(m_link, module.slaveId, pointsOf(module)), m_writer(m_link, module.slaveId)
    {
    }

    ModelAnswer readModel() override
    {
        if (!open())
            return {};
        module_info_s info{};
        int result = m_link.Ioctl(m_slave, IOCTL_GET_MODULE_INFO, &info);
        Quality quality = qualityOf(values::linkStatusOf(result));
        if (quality == Quality::NoAnswer)
            closeAfterFailure(result);
        return {quality, quality == Quality::Good ? info.model_code : uint16_t{0}};
    }

    std::vector<PointReading> read(std::span<const PointConfig> points) override
    {
        std::vector<PointReading> readings(points.size());
        Clock::time_point now = Clock::now();
        for (PointReading& reading : readings)
            reading.time = now;
        if (!open())
            return readings;
        std::vector<values::PointReading> read = m_reader.read();
        // Matching is by index alone: the reader got its points from the module's configuration at
        // construction, so the caller must pass that same list in the same order.
        for (size_t i = 0; i < readings.size() && i < read.size(); ++i) {
            PointReading& reading = readings[i];
            reading.quality = qualityOf(read[i].status);
            // After a time-out or a bad reply the connection stays open.
            if (read[i].status == values::LinkStatus::LinkDown) {
                m_link.Close();
                m_open = false;
            }
            if (reading.quality != Quality::Good)
                continue;
            // Stored before the value is looked at, so an output without a scale still reports its
            // code.
            reading.raw = read[i].raw;
            if (read[i].value) {
                reading.value = shownValue(*read[i].value);
                reading.unit = std::string(read[i].value->unit);
            } else {
                // A D/A output whose range has no scale: only its code is known.
                reading.quality = Quality::Exception;
            }
        }
        return readings;
    }

    Outcome<std::string> write(const PointConfig& point, double value) override
    {
        if (!open())
            return Failure{"the module cannot be reached (" + m_connection + ")"};
        if (std::optional<std::string> refused = m_writer.write(pointOf(point), value))
            return Failure{*refused};
        return point.name + " set to " + numberText(value);
    }

private:
    static std::vector<values::Point> pointsOf(const ModuleConfig& module)
    {
        std::vector<values::Point> points;
        for (const PointConfig& point : module.points)
            points.push_back(pointOf(point));
        return points;
    }

    // A link that failed is opened afresh at the next poll: the endpoint may have restarted.
    bool open()
    {
        if (!m_open)
            m_open = m_link.Open(m_connection.data()) == 0;
        return m_open;
    }
    void closeAfterFailure(int result)
    {
        if (values::linkStatusOf(result) == values::LinkStatus::LinkDown) {
            m_link.Close();
            m_open = false;
        }
    }

    std::string m_connection;
    uint8_t m_slave;
    // Declared ahead of m_reader and m_writer because members are built in this order and both
    // constructors take the link.
    CCorvexW32 m_link;
    bool m_open = false;
    values::ModuleReader m_reader;
    values::PointWriter m_writer;
};

} // namespace

std::unique_ptr<ModuleAccess> makeCorvexModuleAccess(const ModuleConfig& module, const TcpSource& endpoint)
{
    return std::make_unique<CorvexModuleAccess>(module, endpoint);
}

} // namespace gateway::mqtt
