#include <tessaro/trend_decimation.h>

#include <algorithm>
#include <cmath>

namespace tessaro {

namespace {

// Up to this many samples a column are drawn as they are.
constexpr size_t kKeptPerColumn = 4;

} // namespace

std::vector<TrendSample> samplesToDraw(const SampleBuffer& samples, double from, double to, int columns)
{
    size_t first = samples.firstAtOrAfter(from);
    size_t end = samples.firstAtOrAfter(to);
    if (first > 0)
        --first;
    if (end < samples.size())
        ++end;
    std::vector<TrendSample> drawn;
    if (columns <= 0 || to <= from || end - first <= kKeptPerColumn * static_cast<size_t>(columns)) {
        for (size_t index = first; index < end; ++index)
            drawn.push_back(samples[index]);
        return drawn;
    }
    drawn.reserve(kKeptPerColumn * static_cast<size_t>(columns) + 2);
    const double columnWidth = (to - from) / columns;
    // The samples outside the window get columns of their own, -1 and `columns`.
    auto columnOf = [&](double time) {
        return std::clamp(std::floor((time - from) / columnWidth), -1.0, static_cast<double>(columns));
    };
    size_t index = first;
    while (index < end) {
        const double column = columnOf(samples[index].time);
        const size_t start = index;
        size_t lowest = index;
        size_t highest = index;
        for (; index < end && columnOf(samples[index].time) == column; ++index) {
            if (samples[index].value < samples[lowest].value)
                lowest = index;
            if (samples[index].value > samples[highest].value)
                highest = index;
        }
        const size_t last = index - 1;
        size_t kept[kKeptPerColumn] = {start, std::min(lowest, highest), std::max(lowest, highest), last};
        size_t previous = end;  // no index yet
        for (size_t keptIndex : kept)
            if (keptIndex != previous) {
                drawn.push_back(samples[keptIndex]);
                previous = keptIndex;
            }
    }
    return drawn;
}

std::vector<TrendSample> asSteps(const std::vector<TrendSample>& samples)
{
    std::vector<TrendSample> steps;
    steps.reserve(samples.size() * 2);
    for (size_t index = 0; index < samples.size(); ++index) {
        if (index > 0 && samples[index].value != samples[index - 1].value)
            steps.push_back({samples[index].time, samples[index - 1].value});
        steps.push_back(samples[index]);
    }
    return steps;
}

} // namespace tessaro
