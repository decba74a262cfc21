/*
 * Converts between the window's samples and a record file's lines. Sample times are milliseconds
 * since the epoch held as doubles and the record's are clock time points, so both directions go
 * through whole milliseconds. trendOf() rebuilds a point from its line's own fields, so a record
 * can be read without the module.
 */
#include "trend_records.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>

bool isDigital(values::PointKind kind)
{
    return kind == values::PointKind::DigitalInput || kind == values::PointKind::DigitalOutput;
}

record::Format recordFormatOf(const QString& path)
{
    // The part after the last dot, in any case: trend.day.JSONL gives jsonl, and a name without a
    // suffix means CSV.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("jsonl") || suffix == QLatin1String("json") ? record::Format::JsonLines
                                                                               : record::Format::Csv;
}

record::Sample recordSample(const tessaro::TrendPoint& point, const TrendPointSample& sample)
{
    const auto time = std::chrono::milliseconds(static_cast<int64_t>(sample.sample.time));
    return record::Sample{.time = record::Clock::time_point(time),
                          .link = point.key.link,
                          .slaveId = point.key.slaveId,
                          .model = point.key.model,
                          .point = point.key.point,
                          .unit = point.unit,
                          .raw = sample.raw,
                          .value = sample.sample.value,
                          .gap = std::nullopt};
}

RecordedTrend trendOf(const record::RecordFile& file)
{
    RecordedTrend trend;
    for (const record::Sample& line : file.samples) {
        const tessaro::TrendPointKey key{line.link, line.slaveId, line.model, line.point};
        auto known = std::find_if(trend.points.begin(), trend.points.end(),
                                  [&](const tessaro::TrendPoint& point) { return point.key == key; });
        if (known == trend.points.end()) {
            const auto parsed = values::parsePoint(line.point);
            const auto* point = std::get_if<values::Point>(&parsed);
            // A name that parsePoint() does not accept as a point is still listed, but as not
            // digital.
            trend.points.push_back({key, line.unit, point != nullptr && isDigital(point->kind)});
        }
        // Skipped only after the point is added, so a point whose lines are all gaps is still
        // listed.
        if (line.gap)
            continue;
        const double time = static_cast<double>(
            std::chrono::duration_cast<std::chrono::milliseconds>(line.time.time_since_epoch()).count());
        trend.samples.push_back({key, {time, line.value}, line.raw});
    }
    return trend;
}
