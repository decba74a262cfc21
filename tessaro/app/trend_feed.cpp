/*
 * Feeds the Trend window through the session's worker. The constructor puts a rider on the
 * session's polls, whose deliveries arrive as samples for the window, and a change of module
 * starts one full reading to offer its points. A changed choice or link is passed on to the rider.
 * A single-shot timer, restarted by each delivery, brings back the quiet message when deliveries
 * stop.
 */
#include "trend_feed.h"

#include "module_session.h"
#include "trend_records.h"
#include "trend_rider.h"
#include "trend_window.h"

#include <values/module_reader.h>
#include <values/points.h>

namespace {

std::string unitOfKind(values::PointKind kind)
{
    switch (kind) {
    case values::PointKind::AnalogOutput: return "V";
    case values::PointKind::CurrentOutput: return "mA";
    default: return {};
    }
}

} // namespace

TrendFeed::TrendFeed(CTrendWindow& window, ModuleSession& session)
    : QObject(&window), m_window(window), m_session(session)
{
    auto deliver = session.worker().progress<std::vector<TrendPointSample>>(
        window, [this](const std::vector<TrendPointSample>& samples) {
            OnRide();
            m_window.addSamples(samples);
        });
    m_rider = std::make_shared<TrendRider>(std::move(deliver));
    session.setPollRider(m_rider);

    connect(&session, &ModuleSession::moduleChanged, this, &TrendFeed::OnModuleChanged);
    connect(&session, &ModuleSession::linkChanged, this, &TrendFeed::OnChoiceChanged);
    connect(&window, &CTrendWindow::chosenPointsChanged, this, &TrendFeed::OnChoiceChanged);
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietAfter);
    connect(&m_quiet, &QTimer::timeout, this, &TrendFeed::showQuiet);
    showQuiet();
    // Called once by hand, for a module the session had read before the signals were connected.
    OnModuleChanged();
}

TrendFeed::~TrendFeed()
{
    // Another rider may have been set since; only this feed's own is taken off.
    if (m_session.pollRider() == m_rider)
        m_session.setPollRider(nullptr);
}

void TrendFeed::OnModuleChanged()
{
    const int slaveId = m_session.slaveId();
    const int model = m_session.model();
    if (slaveId < 0 || model == 0)
        return;
    // Link, slave ID and model are copied now, because the readings arrive later and the session
    // may have moved on to another module by then.
    const std::string link = m_session.linkAddress().toStdString();
    std::vector<values::Point> points = values::pointsOf(static_cast<uint16_t>(model));
    // One reading of every point gives the A/D channels' units, which their ranges set.
    m_session.worker().post(
        m_window,
        [slaveId, points](LinkJob& job) { return values::ModuleReader(job.link, slaveId, points).read(); },
        [this, link, slaveId, model](const std::vector<values::PointReading>& readings) {
            std::vector<tessaro::TrendPoint> offered;
            for (const values::PointReading& reading : readings) {
                tessaro::TrendPoint point{{link, slaveId, model, values::pointName(reading.point)},
                                          unitOfKind(reading.point.kind), isDigital(reading.point.kind)};
                // The reading's unit wins over the one set by kind; an output without a value
                // keeps V or mA, and digital points keep none.
                if (reading.value && !point.digital)
                    point.unit = std::string(reading.value->unit);
                offered.push_back(std::move(point));
            }
            m_window.offerPoints(offered);
        });
}

void TrendFeed::OnChoiceChanged()
{
    m_rider->choose(m_session.linkAddress().toStdString(), m_window.chosenPoints());
}

void TrendFeed::OnRide()
{
    m_window.setStatus({});
    m_quiet.start();
}

void TrendFeed::showQuiet()
{
    m_window.setStatus(tr("No samples come: no page in front polls a module (Digital IO, A/D Inputs), or the module does not answer."));
}
