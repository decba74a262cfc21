// The Trend window's axes: one time axis that every point shares, and one value axis for
// each unit among the points shown, so volts and milliamperes each get a scale of their
// own. A unit's axis comes with its first point and goes with its last; digital points
// share an axis from "off" to "on".
#pragma once

#include <tessaro/trend_view.h>

#include <QString>

#include <map>

class QChart;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class TrendAxes {
public:
    // What the digital points' axis is called.
    static const QString kDigitalTitle;

    explicit TrendAxes(QChart& chart);

    void attach(QLineSeries& series, const QString& unit, bool digital);
    void detach(QLineSeries& series);

    void showTimes(const tessaro::TimeRange& range);
    // Ranges of the values now drawn, by axis title (the unit, or kDigitalTitle); a unit
    // with nothing drawn keeps its range.
    void scaleValues(const std::map<QString, tessaro::ValueRange>& drawn);

    QDateTimeAxis& time() const { return *m_time; }
    // The axis titled `title`, or nullptr.
    QValueAxis* valueAxis(const QString& title) const;

private:
    struct UnitAxis {
        QValueAxis* axis;
        int series;
    };

    QChart& m_chart;
    QDateTimeAxis* m_time;
    std::map<QString, UnitAxis> m_units;
    std::map<const QLineSeries*, QString> m_titleOf;
};
