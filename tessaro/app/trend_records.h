// What the Trend window writes to a record file and reads back from one: its samples as the
// record's lines, and a record's lines as points and samples.
#pragma once

#include "trend_window.h"

#include <record/record.h>
#include <values/points.h>

#include <QString>

#include <vector>

// Inputs and outputs, 0 or 1, drawn as steps.
bool isDigital(values::PointKind kind);

// CSV, or JSON lines for a name ending in .jsonl or .json.
record::Format recordFormatOf(const QString& path);

record::Sample recordSample(const tessaro::TrendPoint& point, const TrendPointSample& sample);

struct RecordedTrend {
    std::vector<tessaro::TrendPoint> points;  // in the order they first appear
    std::vector<TrendPointSample> samples;    // gaps left out
};

RecordedTrend trendOf(const record::RecordFile& file);
