/*
 * Reads the chosen points during a poll job and delivers the samples with their times. choose()
 * leaves the choice under the mutex; the next ride() takes it, groups it by slave ID and model and
 * makes one reader for each group. The groups and their readers are used without the lock, so only
 * ride() and what it calls may touch them.
 */
#include "trend_rider.h"

#include <algorithm>
#include <chrono>
#include <variant>

namespace {

double nowInMilliseconds()
{
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

TrendRider::TrendRider(Deliver deliver) : m_deliver(std::move(deliver)) {}

void TrendRider::choose(const std::string& link, std::vector<tessaro::TrendPointKey> points)
{
    const std::lock_guard lock(m_mutex);
    m_link = link;
    m_chosen = std::move(points);
    // Set even for an unchanged choice, so the next ride drops its readers and builds new ones on
    // the link of its own job.
    m_chosenChanged = true;
}

void TrendRider::takeChoice()
{
    std::string link;
    std::vector<tessaro::TrendPointKey> chosen;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_chosenChanged)
            return;
        m_chosenChanged = false;
        link = m_link;
        chosen = m_chosen;
    }
    m_modules.clear();
    for (const tessaro::TrendPointKey& key : chosen) {
        if (key.link != link)
            continue;
        const auto parsed = values::parsePoint(key.point);
        if (!std::holds_alternative<values::Point>(parsed))
            continue;  // offered from a point list, so always a point's name
        auto module = std::find_if(m_modules.begin(), m_modules.end(), [&](const ModuleReading& each) {
            return each.slaveId == key.slaveId && each.model == key.model;
        });
        if (module == m_modules.end())
            module = m_modules.insert(m_modules.end(), ModuleReading{key.slaveId, key.model, {}, nullptr});
        // The order counts: ride() builds the reader's points from keys and matches
        // readings[index] to keys[index].
        module->keys.push_back(key);
    }
}

void TrendRider::ride(LinkJob& job)
{
    takeChoice();
    std::vector<TrendPointSample> samples;
    for (ModuleReading& module : m_modules) {
        // A cancelled job stops between modules; what was read before is still delivered.
        if (job.cancelled())
            break;
        if (!module.reader) {
            std::vector<values::Point> points;
            for (const tessaro::TrendPointKey& key : module.keys)
                points.push_back(std::get<values::Point>(values::parsePoint(key.point)));
            module.reader = std::make_unique<values::ModuleReader>(job.link, module.slaveId, std::move(points));
        }
        const std::vector<values::PointReading> readings = module.reader->read();
        // Another model at that slave ID is another module: its points are not these.
        if (module.reader->model() != module.model)
            continue;
        // One time for the whole module, taken after the read, so its points line up at the same
        // instant.
        const double time = nowInMilliseconds();
        for (size_t index = 0; index < readings.size(); ++index)
            if (readings[index].status == values::LinkStatus::Ok && readings[index].value)
                samples.push_back({module.keys[index], {time, readings[index].value->value}, readings[index].raw});
    }
    m_deliver(samples);
}
