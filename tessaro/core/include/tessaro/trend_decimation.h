// What of a point's samples the Trend window draws. A chart as wide as a screen cannot show
// more than a few samples in each pixel column, and drawing every one of an hour's samples
// would take longer than a frame. Each column keeps its smallest and largest sample, in
// time order, so the line drawn covers what every sample would have covered: a spike of one
// sample in a million stays visible.
#pragma once

#include <tessaro/trend_samples.h>

#include <vector>

namespace tessaro {

// The samples to draw between the times `from` and `to` across `columns` pixel columns,
// with the nearest sample outside each end so the line reaches the chart's edges.
std::vector<TrendSample> samplesToDraw(const SampleBuffer& samples, double from, double to, int columns);

// A digital point holds its value until the next sample: each change becomes an upright
// step at the time it was seen.
std::vector<TrendSample> asSteps(const std::vector<TrendSample>& samples);

} // namespace tessaro
