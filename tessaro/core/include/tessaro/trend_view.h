// The stretch of time the Trend window shows, and the range of each value axis. The window
// follows the newest sample until the user pauses, pans or zooms into the past; Home (or
// Resume) follows again. Zooming while following keeps the newest sample at the right edge.
#pragma once

#include <optional>

namespace tessaro {

struct TimeRange {
    double from = 0;  // milliseconds since 1970-01-01 UTC
    double to = 0;
};

class TrendTimeWindow {
public:
    static constexpr double kShortestSpan = 1'000;            // a second
    static constexpr double kLongestSpan = 7 * 86'400'000.0;  // a week
    static constexpr double kFirstSpan = 60'000;              // the last minute

    // What is shown when the newest sample is at `newest`.
    TimeRange range(double newest) const;
    bool following() const { return !m_end.has_value(); }
    double span() const { return m_span; }

    // Stops at what is shown now.
    void pause(double newest);
    void follow() { m_end.reset(); }
    // Stops at `range`, as far as the span may reach.
    void show(const TimeRange& range);
    // Multiplies the span by `factor` (below 1 zooms in), keeping the time `anchor` where it
    // is on the screen; while following, the newest sample stays at the right edge instead.
    void zoom(double factor, double anchor, double newest);
    // Moves by `fraction` of the span (negative: back in time). Reaching the newest sample
    // follows it again.
    void pan(double fraction, double newest);

private:
    double m_span = kFirstSpan;
    std::optional<double> m_end;  // none: follows the newest sample
};

struct ValueRange {
    double low = 0;
    double high = 1;
};

// An axis range that shows values from `low` to `high` with some room at either end; a
// value that never changes sits in the middle.
ValueRange paddedRange(double low, double high);

} // namespace tessaro
