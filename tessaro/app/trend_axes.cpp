/*
 * Gives a chart one time axis for every series and one value axis per unit title, so series of the
 * same unit share a scale. Attaching a unit's first series makes its axis, and detaching its last
 * removes it. The titles are also the keys by which scaleValues finds the axis to rescale.
 */
#include "trend_axes.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QValueAxis>

const QString TrendAxes::kDigitalTitle = QStringLiteral("on/off");

namespace {

// A digital point's 0 and 1 with room above and below, so its line is never hidden by the
// plot's frame.
constexpr tessaro::ValueRange kDigitalRange{-0.2, 1.2};

} // namespace

TrendAxes::TrendAxes(QChart& chart) : m_chart(chart), m_time(new QDateTimeAxis)
{
    m_time->setFormat(QStringLiteral("hh:mm:ss"));
    m_time->setTitleText(QObject::tr("Time"));
    m_chart.addAxis(m_time, Qt::AlignBottom);
}

QValueAxis* TrendAxes::valueAxis(const QString& title) const
{
    auto found = m_units.find(title);
    return found == m_units.end() ? nullptr : found->second.axis;
}

void TrendAxes::attach(QLineSeries& series, const QString& unit, bool digital)
{
    const QString title = digital ? kDigitalTitle : unit;
    // The lookup adds a missing entry at once, so the size tested below already counts it: the
    // first unit gives 1 and goes left, the second gives 2 and goes right.
    UnitAxis& entry = m_units[title];
    if (entry.axis == nullptr) {
        entry.axis = new QValueAxis;
        entry.axis->setTitleText(title);
        if (digital) {
            entry.axis->setRange(kDigitalRange.low, kDigitalRange.high);
            // Ticks counted from 0 in steps of 1 fall only on 0 and 1 within -0.2 to 1.2.
            entry.axis->setTickType(QValueAxis::TicksDynamic);
            entry.axis->setTickAnchor(0);
            entry.axis->setTickInterval(1);
            entry.axis->setLabelFormat(QStringLiteral("%.0f"));
        }
        // Alternate sides, so that several scales stay readable.
        m_chart.addAxis(entry.axis, m_units.size() % 2 == 1 ? Qt::AlignLeft : Qt::AlignRight);
    }
    ++entry.series;
    // The series must be in the chart before an axis can be attached to it.
    m_chart.addSeries(&series);
    series.attachAxis(m_time);
    series.attachAxis(entry.axis);
    m_titleOf[&series] = title;
}

void TrendAxes::detach(QLineSeries& series)
{
    auto title = m_titleOf.find(&series);
    if (title == m_titleOf.end())
        return;
    m_chart.removeSeries(&series);
    auto unit = m_units.find(title->second);
    if (--unit->second.series == 0) {
        // removeAxis hands the axis back to the caller, hence the delete.
        m_chart.removeAxis(unit->second.axis);
        delete unit->second.axis;
        m_units.erase(unit);
    }
    m_titleOf.erase(title);
}

void TrendAxes::showTimes(const tessaro::TimeRange& range)
{
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(range.from)),
                     QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(range.to)));
}

void TrendAxes::scaleValues(const std::map<QString, tessaro::ValueRange>& drawn)
{
    for (const auto& [title, range] : drawn) {
        QValueAxis* axis = valueAxis(title);
        // Titles without an attached series are skipped, and the digital axis keeps its fixed
        // range.
        if (axis == nullptr || title == kDigitalTitle)
            continue;
        const tessaro::ValueRange padded = tessaro::paddedRange(range.low, range.high);
        axis->setRange(padded.low, padded.high);
        axis->applyNiceNumbers();
    }
}
