/*
 * Thins a trend to what a plot of a given width can show, keeping the lowest and highest sample of
 * each column so that short peaks survive. The buffer is searched by time, so its samples must be
 * in time order. A separate function turns a list of samples into a staircase for values that jump
 * instead of sloping.
 */
#include <tessaro/trend_decimation.h>

#include <algorithm>

namespace tessaro {

namespace {

// Up to this many samples a column are drawn as they are.
constexpr size_t kKeptPerColumn = 2;

} // namespace

std::vector<TrendSample> samplesToDraw(const SampleBuffer& samples, double from, double to, int columns)
{
    size_t first = samples.firstAtOrAfter(from);
    size_t end = samples.firstAtOrAfter(to);
    // One sample beyond each edge is taken where there is one, so the line runs on to the edges of
    // the plot.
    if (first > 0)
        --first;
    if (end < samples.size())
        ++end;
    std::vector<TrendSample> drawn;
    // With 100 columns, up to 200 samples are copied as they are. Testing columns first also keeps
    // a zero or negative width away from the cast and the division below.
    if (columns <= 0 || to <= from || end - first <= kKeptPerColumn * static_cast<size_t>(columns)) {
        for (size_t index = first; index < end; ++index)
            drawn.push_back(samples[index]);
        return drawn;
    }
    drawn.reserve(kKeptPerColumn * static_cast<size_t>(columns) + 2);
    const double columnWidth = (to - from) / columns;
    // The samples outside the window make a column each of their own, before and after.
    size_t index = first;
    // Column 0 holds the sample before the window and column columns + 1 the one after it, so
    // neither can hide an extreme inside the window.
    for (int column = 0; column <= columns + 1; ++column) {
        const size_t columnEnd = column > columns ? end
                                                  : std::min(end, samples.firstAtOrAfter(from + column * columnWidth));
        // No sample falls in this column, so it adds nothing and the next one starts at the same
        // index.
        if (columnEnd <= index)
            continue;
        size_t lowest = index;
        size_t highest = index;
        double low = samples[index].value;
        double high = low;
        for (size_t at = index + 1; at < columnEnd; ++at) {
            const double value = samples[at].value;
            if (value < low) {
                low = value;
                lowest = at;
            } else if (value > high) {
                high = value;
                highest = at;
            }
        }
        // The earlier extreme goes first to keep time order: values 3, 9, 1, 4 are drawn as 9,
        // then 1. A flat column gives a single sample.
        drawn.push_back(samples[std::min(lowest, highest)]);
        if (lowest != highest)
            drawn.push_back(samples[std::max(lowest, highest)]);
        index = columnEnd;
    }
    return drawn;
}

std::vector<TrendSample> asSteps(const std::vector<TrendSample>& samples)
{
    std::vector<TrendSample> steps;
    steps.reserve(samples.size() * 2);
    for (size_t index = 0; index < samples.size(); ++index) {
        // An extra point holds the old value up to the moment of change: (0, 1), (5, 3) becomes
        // (0, 1), (5, 1), (5, 3).
        if (index > 0 && samples[index].value != samples[index - 1].value)
            steps.push_back({samples[index].time, samples[index - 1].value});
        steps.push_back(samples[index]);
    }
    return steps;
}

} // namespace tessaro
